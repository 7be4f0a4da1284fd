/*
 * Tests the bridge that stands between the page script and the host. It drops calls without the
 * run's key without any answer. It answers every call it delivers exactly once. It checks the
 * page's origin and a permission table before a handler is reached. The local handler knows only
 * "echo", so each case can tell a refusal made by the bridge from one that reached the handler.
 * Smaller tests cover the texts for mistyped arguments, the per-run key, putting the key into the
 * page script, the download hook's shared name and which page URLs count as the app's own.
 */
#include "bridge/invoke_bridge.h"
#include "config/page_api_script.h"

#include <gtest/gtest.h>

#include <set>

namespace qm::bridge {
namespace {

// 64 characters, the length make_invoke_key gives, so wrong keys in the tests can differ by length
// or by content alone.
const std::string kKey(64, 'k');
const std::string kPage = "quillmoor://localhost/index.html";

struct Outcome {
    bool delivered = false;
    int answers = 0;
    std::optional<Answer> answer;
    std::vector<std::string> handled;
};

// A fresh bridge per call, so no state carries from one case to the next; only the permission
// table is built once and reused, as a function-local static.
Outcome call(const IncomingCall& incoming) {
    static const config::PermissionTable table = config::build_permission_table();
    Outcome outcome;
    // The handler records every name that reaches it and returns false for any name but "echo",
    // which lets the bridge answer "not found". For echo it resolves only when read_string_arg
    // gives a text, yet the cases still expect exactly one error answer when the argument is
    // missing or mistyped.
    InvokeBridge bridge(kKey, table, [&](CommandCall& c) {
        outcome.handled.push_back(c.name());
        if (c.name() != "echo") return false;
        if (auto text = c.read_string_arg("text")) c.resolve(*text);
        return true;
    });
    // handle returns whether the call was delivered; counting answers in the callback means a
    // second answer would show as answers == 2 rather than being lost.
    outcome.delivered = bridge.handle(incoming, [&](Answer a) {
        ++outcome.answers;
        outcome.answer = std::move(a);
    });
    return outcome;
}

IncomingCall make(std::string command, std::string args = "{}", std::string key = kKey, std::string url = kPage) {
    return {std::move(command), std::move(args), std::move(key), std::move(url), "main", "main"};
}

TEST(InvokeBridge, DropsCallsWithoutTheRunsKey) {
    // Empty, one character short, right length with wrong characters, and one character too long:
    // only the exact key passes, and a dropped call is neither answered nor handled.
    for (const std::string& key : {std::string(), std::string(63, 'k'), std::string(64, 'x'), kKey + "k"}) {
        Outcome o = call(make("echo", R"({"text":"hi"})", key));
        EXPECT_FALSE(o.delivered);
        EXPECT_EQ(o.answers, 0);
        EXPECT_TRUE(o.handled.empty());
    }
}

TEST(InvokeBridge, AnswersEveryDeliveredCallOnce) {
    struct Case {
        std::string name;
        IncomingCall call;
        bool ok;
        nlohmann::ordered_json value;
        bool reaches_handler;
    };
    // reaches_handler false marks refusals made before any handler: other origins, including a
    // host that only starts with the app's host, and built-ins. A built-in the table grants is
    // still answered "not found" without the handler seeing it; one it refuses gets the ACL text.
    // An unknown "plugin:" group falls through to the app's handler.
    const std::vector<Case> cases = {
        {"app command", make("echo", R"({"text":"hi","extra":1})"), true, "hi", true},
        {"unknown command", make("nope"), false, "Command nope not found", true},
        {"missing args object", make("echo", ""), false,
         "invalid args `text` for command `echo`: command echo missing required key text", true},
        {"wrong type", make("echo", R"({"text":5})"), false,
         "invalid args `text` for command `echo`: invalid type: integer `5`, expected a string", true},
        {"other origin", make("echo", R"({"text":"hi"})", kKey, "https://example.com/"), false,
         "Command echo not allowed by ACL", false},
        {"origin prefix trick", make("echo", R"({"text":"hi"})", kKey, "quillmoor://localhost.evil/"), false,
         "Command echo not allowed by ACL", false},
        {"granted built-in", make("window:inner_size"), false, "Command window:inner_size not found", false},
        {"refused built-in", make("window:set_title"), false, "Command window:set_title not allowed by ACL", false},
        {"built-in from outside", make("window:inner_size", "{}", kKey, "https://example.com/"), false,
         "Command window:inner_size not allowed by ACL", false},
        {"unknown group is an app command", make("plugin:thing"), false, "Command plugin:thing not found", true},
    };
    for (const Case& c : cases) {
        Outcome o = call(c.call);
        EXPECT_TRUE(o.delivered) << c.name;
        ASSERT_EQ(o.answers, 1) << c.name;
        EXPECT_EQ(o.answer->ok(), c.ok) << c.name;
        EXPECT_EQ(o.answer->value(), c.value) << c.name;
        EXPECT_EQ(!o.handled.empty(), c.reaches_handler) << c.name;
    }
}

// Each JSON type gets its own wording; 2.0 stays "floating point `2.0`" and is not taken as an
// integer, so the text follows the parsed type, not the value.
TEST(TypeMismatchText, NamesTheJsonType) {
    struct Case {
        const char* json;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {"null", "invalid type: null, expected a string"},
             {"true", "invalid type: boolean `true`, expected a string"},
             {"false", "invalid type: boolean `false`, expected a string"},
             {"5", "invalid type: integer `5`, expected a string"},
             {"-5", "invalid type: integer `-5`, expected a string"},
             {"1.5", "invalid type: floating point `1.5`, expected a string"},
             {"2.0", "invalid type: floating point `2.0`, expected a string"},
             {"[]", "invalid type: sequence, expected a string"},
             {"{}", "invalid type: map, expected a string"},
         }) {
        EXPECT_EQ(type_mismatch_text(nlohmann::json::parse(c.json)), c.text) << c.json;
    }
}

// Eight keys, each 64 lowercase hex digits, all distinct; a key reused between calls would make
// the set smaller than 8.
TEST(InvokeKey, IsFreshRandomHexEachTime) {
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        std::string key = make_invoke_key();
        EXPECT_EQ(key.size(), 64u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 8u);
}

// The placeholder must be gone, and a second search starting one past the first match must find
// nothing, so the key appears exactly once.
TEST(PageApiScript, CarriesTheKeyOnlyWhereThePlaceholderWas) {
    const std::string script = config::page_api_script_with_key(config::page_api_script(), kKey);
    EXPECT_EQ(script.find(config::kInvokeKeyPlaceholder), std::string::npos);
    const auto at = script.find(kKey);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(script.find(kKey, at + 1), std::string::npos);
}

// The shell reports downloads through a global that the script defines under the same name.
TEST(PageApiScript, DefinesTheDownloadHookTheShellCalls) {
    // Ties the name the page script defines to the name the shell's call reads, so renaming one
    // constant without the other fails here.
    const std::string hook(config::kDownloadStateHook);
    EXPECT_NE(std::string(config::page_api_script()).find("Object.defineProperty(window, '" + hook + "'"),
              std::string::npos);
    EXPECT_NE(std::string(config::download_state_call()).find("window." + hook + ";"), std::string::npos);
}

// Only the exact scheme and host are the app's own; a path, query and fragment may follow, but a
// port, a longer host name, another scheme or an empty URL is refused.
TEST(IsOwnPage, OnlyTheAssetOrigin) {
    EXPECT_TRUE(is_own_page("quillmoor://localhost"));
    EXPECT_TRUE(is_own_page("quillmoor://localhost/index.html?x#y"));
    EXPECT_FALSE(is_own_page("quillmoor://localhost:8080/"));
    EXPECT_FALSE(is_own_page("quillmoor://localhostx/"));
    EXPECT_FALSE(is_own_page("http://localhost/"));
    EXPECT_FALSE(is_own_page(""));
}

}  // namespace
}  // namespace qm::bridge
