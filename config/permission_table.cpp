/*
 * Builds the table of built-in commands the page may call, and decides whether a given call is
 * allowed. default_grants is the one list behind everything here. builtin_command_groups takes its
 * group names, and build_permission_table expands each group's commands into "group:command" keys
 * granted to window "main" for local pages. is_command_allowed checks the denied map first and
 * then the allowed map. For each grant it tests the origin kind, then the window and web view
 * labels against the grant's patterns with glob_matches.
 */
#include "config/permission_table.h"

#include <array>
#include <utility>

namespace qm::config {
namespace {

// One command group and the command names the default set allows in it.
struct GroupGrant {
    std::string_view group;
    std::vector<std::string_view> commands;
};

// The default permission set of every command group, as granted to "main".
const std::vector<GroupGrant>& default_grants() {
    // Built once, on first use; the string_views point at literals, so they stay valid for the
    // whole run.
    static const std::vector<GroupGrant> grants = {
        {"app", {"version", "name", "identifier", "shell_version", "bundle_type",
                 "supports_multiple_windows", "register_listener", "remove_listener"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
                  "popup", "create_default", "set_as_app_menu", "set_as_window_menu",
                  "set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp", "text",
                  "set_text", "is_enabled", "set_enabled", "set_accelerator", "is_checked",
                  "set_checked", "set_icon"}},
        {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                  "basename", "is_absolute"}},
        {"resources", {"close"}},
        {"tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                  "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                  "set_show_menu_on_left_click", "set_icon_with_as_template"}},
        {"webview", {"get_all_webviews", "webview_position", "webview_size",
                     "internal_toggle_devtools"}},
        {"window", {"get_all_windows", "available_monitors", "current_monitor",
                    "primary_monitor", "monitor_from_point", "cursor_position", "inner_position",
                    "outer_position", "inner_size", "outer_size", "scale_factor", "theme",
                    "title", "is_focused", "is_enabled", "is_visible", "is_decorated",
                    "is_fullscreen", "is_maximized", "is_minimized", "is_resizable",
                    "is_maximizable", "is_minimizable", "is_closable", "is_always_on_top",
                    "platform_window_handle", "platform_display_handle",
                    "internal_toggle_maximize"}},
    };
    return grants;
}

}  // namespace

const std::vector<std::string_view>& builtin_command_groups() {
    // Names come in the order of default_grants, each as often as it appears there.
    static const std::vector<std::string_view> groups = [] {
        std::vector<std::string_view> names;
        for (const auto& grant : default_grants()) names.push_back(grant.group);
        return names;
    }();
    return groups;
}

PermissionTable build_permission_table() {
    PermissionTable table;
    for (const auto& [group, commands] : default_grants())
        for (std::string_view command : commands)
            table.allowed[std::string(group) + ":" + std::string(command)] = {
                CommandGrant{{"main"}, {}, ExecutionContext::Local}};
    return table;
}

bool glob_matches(std::string_view pattern, std::string_view text) {
    // star holds the position of the last '*' seen in the pattern, and mark holds the text
    // position up to which that star is assumed to match.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p, ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // A '*' first matches nothing; its position is remembered so that a later mismatch can
            // widen it.
            star = p++, mark = t;
        } else if (star != std::string_view::npos) {
            // Backtrack by letting the last '*' take one more character. With "a*c" and "abc": 'a'
            // matches, '*' is noted at t=1, 'c' fails against 'b', so t becomes 2 and 'c' then
            // matches.
            p = star + 1, t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars match the empty rest, so "a*" matches "a"; an empty pattern matches only
    // empty text.
    return p == pattern.size();
}

bool is_command_allowed(const PermissionTable& table, std::string_view key,
                        std::string_view window_label, std::string_view webview_label,
                        ExecutionContext origin) {
    auto matches = [&](const CommandGrant& grant) {
        // A grant applies only to calls from its own origin kind, so the default Local grants
        // never admit remote pages.
        if (grant.context != origin) return false;
        // One matching window pattern or one matching web view pattern is enough.
        for (const auto& pattern : grant.window_patterns)
            if (glob_matches(pattern, window_label)) return true;
        for (const auto& pattern : grant.webview_patterns)
            if (glob_matches(pattern, webview_label)) return true;
        return false;
    };
    const std::string k(key);
    // A matching denial wins over any grant in allowed.
    if (auto it = table.denied.find(k); it != table.denied.end())
        for (const auto& grant : it->second)
            if (matches(grant)) return false;
    auto it = table.allowed.find(k);
    // A key with no entry is refused.
    if (it == table.allowed.end()) return false;
    for (const auto& grant : it->second)
        if (matches(grant)) return true;
    return false;
}

}  // namespace qm::config
