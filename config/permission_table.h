#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::config {

enum class ExecutionContext { Local, Remote };

// One grant of a built-in command: which windows or web views may call it and
// from which kind of page.
struct CommandGrant {
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    ExecutionContext context = ExecutionContext::Local;
};

// Built-in shell commands the page may call. Keys are "<group>:<command>".
struct PermissionTable {
    std::map<std::string, std::vector<CommandGrant>> allowed;
    std::map<std::string, std::vector<CommandGrant>> denied;
    bool application_permissions = false;
};

// The shell's command groups; a command name "<group>:<command>" with one of
// these groups is a built-in command, every other name is the application's.
const std::vector<std::string_view>& builtin_command_groups();

// The core default set granted to the window labelled "main", local pages only.
PermissionTable build_permission_table();

// Glob match with "*" and "?" as a window label pattern.
bool glob_matches(std::string_view pattern, std::string_view text);

// Whether `table` lets a page of the given kind in window `window_label` call
// the built-in command `key`.
bool is_command_allowed(const PermissionTable& table, std::string_view key,
                        std::string_view window_label, std::string_view webview_label,
                        ExecutionContext origin);

}  // namespace qm::config
