#pragma once

#include "bridge/command_call.h"
#include "config/permission_table.h"

#include <string>
#include <string_view>

namespace qm::bridge {

// One call as the shell's page script delivers it.
struct IncomingCall {
    std::string command;
    std::string args_json;  // the argument object as JSON text; empty counts as {}
    std::string invoke_key;
    std::string page_url;      // address of the calling page
    std::string window_label;  // label of the window that holds the page
    std::string webview_label;
};

// A per-run random key from the operating system's random source, 32 bytes
// written as 64 hexadecimal digits. Throws if the source cannot be read.
std::string make_invoke_key();

// Whether two keys are the same, compared in constant time so that a key
// cannot be guessed byte by byte.
bool keys_equal(std::string_view a, std::string_view b);

// Whether `url` is a page of the asset origin, the host's own pages.
bool is_own_page(std::string_view url);

// The group of a built-in command ("window" for "window:inner_size"), or
// empty for an application command.
std::string_view builtin_group_of(std::string_view command);

// Checks and routes calls from the page: wrong keys are dropped without an
// answer, built-in commands go through the permission table, application
// commands of the host's own page reach the command handler.
class InvokeBridge {
public:
    InvokeBridge(std::string invoke_key, const config::PermissionTable& permissions,
                 CommandHandler handler);

    // Handles one call; `respond` is called at most once, and never for a
    // call with a wrong or missing key. Returns false for a dropped call.
    bool handle(const IncomingCall& call, Responder respond) const;

    // Whether `key` is this run's invoke key: a call without it is dropped.
    bool accepts_key(std::string_view key) const;

private:
    std::string invoke_key_;
    const config::PermissionTable& permissions_;
    CommandHandler handler_;
};

}  // namespace qm::bridge
