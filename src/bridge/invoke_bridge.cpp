/*
 * Checks and routes calls from the page. handle first tests the run's key with accepts_key and
 * drops a mismatch without answering it. A command whose group is built in is judged by the
 * permission table, with a Local context only for the host's own page, and is answered "not found"
 * even when it is allowed. Any other command is accepted only from the host's own page; its
 * arguments are parsed and it goes to the handler.
 */
#include "bridge/invoke_bridge.h"

#include "assets/asset_protocol.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qm::bridge {

// Constant-time comparison so that the key cannot be guessed byte by byte.
bool keys_equal(std::string_view a, std::string_view b) {
    // Keys of different lengths return at once, so only the contents of equal-length keys are
    // compared in constant time.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string make_invoke_key() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may fill fewer bytes than asked, so the loop continues until all 32 are in; an
        // interrupted call is retried.
        ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("cannot read the system random source: ") +
                                     std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key.push_back(digits[b >> 4]);
        key.push_back(digits[b & 15]);
    }
    return key;
}

bool is_own_page(std::string_view url) {
    const std::string_view origin = assets::kAssetOrigin;
    if (!url.starts_with(origin)) return false;
    // The origin must either end the URL or be followed by "/", "?" or "#". An address that merely
    // extends the origin's host name is therefore not taken as the host's own.
    if (url.size() == origin.size()) return true;
    const char next = url[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

std::string_view builtin_group_of(std::string_view command) {
    auto colon = command.find(':');
    // A group that is not in the built-in list also gives empty, so such a command is treated as
    // an application command.
    if (colon == std::string_view::npos) return {};
    std::string_view group = command.substr(0, colon);
    const auto& groups = config::builtin_command_groups();
    return std::find(groups.begin(), groups.end(), group) != groups.end() ? group : std::string_view{};
}

InvokeBridge::InvokeBridge(std::string invoke_key, const config::PermissionTable& permissions,
                           CommandHandler handler)
    : invoke_key_(std::move(invoke_key)), permissions_(permissions), handler_(std::move(handler)) {}

bool InvokeBridge::accepts_key(std::string_view key) const {
    // An unset key matches nothing, not even an empty key sent by the page.
    return !invoke_key_.empty() && keys_equal(key, invoke_key_);
}

bool InvokeBridge::handle(const IncomingCall& call, Responder respond) const {
    if (!accepts_key(call.invoke_key)) return false;

    const bool own_page = is_own_page(call.page_url);
    auto refuse = [&](std::string_view why) {
        respond(Answer::rejected("Command " + call.command + std::string(why)));
    };

    if (!builtin_group_of(call.command).empty()) {
        const auto context = own_page ? config::ExecutionContext::Local : config::ExecutionContext::Remote;
        if (!config::is_command_allowed(permissions_, call.command, call.window_label,
                                        call.webview_label, context)) {
            refuse(" not allowed by ACL");
            return true;
        }
        // The shell implements none of its granted built-in commands.
        refuse(" not found");
        return true;
    }

    // Application commands have no grants: only the host's own page reaches them.
    if (!own_page) {
        refuse(" not allowed by ACL");
        return true;
    }

    nlohmann::json args = nlohmann::json::object();
    if (!call.args_json.empty()) {
        args = nlohmann::json::parse(call.args_json, nullptr, /*allow_exceptions=*/false);
        if (args.is_discarded()) {
            respond(Answer::rejected("invalid args for command `" + call.command +
                                     "`: the arguments are not valid JSON"));
            return true;
        }
    }
    CommandCall command(call.command, std::move(args), respond);
    const bool recognised = handler_ && handler_(command);
    // "not found" is sent only when the handler neither recognised the command nor answered it.
    if (!recognised && !command.answered()) refuse(" not found");
    return true;
}

}  // namespace qm::bridge
