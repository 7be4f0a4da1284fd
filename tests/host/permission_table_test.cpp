/*
 * Tests the permission table built from the core default set and the checks made against it. Every
 * allowed key must hold exactly one grant, for the window labelled main only, with no webview
 * patterns and a local context. The keys per group must add up to fixed counts, and nothing may be
 * denied. is_command_allowed is tried with the command, window label and origin varied, and
 * glob_matches is tried for whole-label matching with * and ?.
 */
#include "config/permission_table.h"

#include <gtest/gtest.h>

#include <map>

namespace qm::config {
namespace {

TEST(PermissionTable, GrantsTheCoreDefaultSetToMainOnly) {
    PermissionTable table = build_permission_table();
    std::map<std::string, int> per_group;
    for (const auto& [key, grants] : table.allowed) {
        // The group is the text before the first colon; a key without a colon counts whole as its
        // own group.
        per_group[key.substr(0, key.find(':'))]++;
        ASSERT_EQ(grants.size(), 1u) << key;
        EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
        EXPECT_TRUE(grants[0].webview_patterns.empty());
        EXPECT_EQ(grants[0].context, ExecutionContext::Local);
    }
    // Any key added to or dropped from the default set changes one of these counts.
    EXPECT_EQ(per_group, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                      {"path", 8}, {"resources", 1}, {"tray", 12},
                                                      {"webview", 4}, {"window", 28}}));
    EXPECT_TRUE(table.denied.empty());
    EXPECT_FALSE(table.application_permissions);
}

TEST(PermissionTable, ChecksWindowLabelCommandAndOrigin) {
    PermissionTable table = build_permission_table();
    struct Case {
        std::string key, window;
        ExecutionContext origin;
        bool allowed;
    };
    // Commands outside the table are refused even for main, "mainx" shows that labels match whole,
    // and a Remote origin is refused.
    for (const Case& c : std::vector<Case>{
             {"window:inner_size", "main", ExecutionContext::Local, true},
             {"window:internal_toggle_maximize", "main", ExecutionContext::Local, true},
             {"window:set_title", "main", ExecutionContext::Local, false},
             {"window:close", "main", ExecutionContext::Local, false},
             {"webview:create_webview_window", "main", ExecutionContext::Local, false},
             {"window:inner_size", "other", ExecutionContext::Local, false},
             {"window:inner_size", "mainx", ExecutionContext::Local, false},
             {"window:inner_size", "main", ExecutionContext::Remote, false},
             {"scan_models", "main", ExecutionContext::Local, false},
         }) {
        EXPECT_EQ(is_command_allowed(table, c.key, c.window, "", c.origin), c.allowed) << c.key << " " << c.window;
    }
}

TEST(GlobMatches, MatchesWholeLabels) {
    EXPECT_TRUE(glob_matches("main", "main"));
    EXPECT_FALSE(glob_matches("main", "main2"));
    EXPECT_TRUE(glob_matches("ma*", "main"));
    EXPECT_TRUE(glob_matches("m?in", "main"));
    EXPECT_TRUE(glob_matches("*", ""));
    // An empty pattern does not match a non-empty label, while "*" matches the empty one.
    EXPECT_FALSE(glob_matches("", "main"));
}

}  // namespace
}  // namespace qm::config
