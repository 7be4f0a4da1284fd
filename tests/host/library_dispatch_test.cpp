/*
 * Tests dispatch_command, which picks the three library commands by exact name, checks their
 * arguments with the bridge's error texts and answers each call it takes once. A name it does not
 * know returns false and leaves the call unanswered, so the bridge can answer "not found". A fake
 * folder picker records the dialog titles and returns a set answer. A picker that fails once and a
 * thread starter that fails once push system, memory, runtime and non-exception failures into the
 * commands, so the tests see what the page is answered and what goes to standard error. Some tests
 * call dispatch_command directly with a CommandCall; others go through InvokeBridge with the real
 * permission table, as the page does.
 */
#include "library/dispatch_command.h"

#include "bridge/invoke_bridge.h"
#include "config/permission_table.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qm::library {
namespace {

using nlohmann::json;
using answer_json = nlohmann::ordered_json;  // an answer's value
using namespace std::string_literals;

class FakePicker : public FolderPicker {
public:
    // With no answer given, the picker behaves as a cancelled dialog and returns nullopt.
    explicit FakePicker(std::optional<std::string> answer = std::nullopt) : answer_(std::move(answer)) {}
    std::optional<std::string> pick_folder(std::string_view title) override {
        titles.emplace_back(title);
        return answer_;
    }
    // Every title asked for, in order, so a test can check that one command opened exactly one
    // dialog and with which title.
    std::vector<std::string> titles;

private:
    std::optional<std::string> answer_;
};

// answers is a vector, not an optional, so that a missing answer and a doubled one are both
// visible.
struct Dispatched {
    bool handled = false;
    std::vector<bridge::Answer> answers;
};

// Calls dispatch_command directly, without the bridge, so an unknown name shows up as handled ==
// false with no answer at all.
Dispatched dispatch(const std::string& name, json args, FolderPicker& picker) {
    Dispatched out;
    bridge::CommandCall call(name, std::move(args), [&](bridge::Answer a) { out.answers.push_back(std::move(a)); });
    out.handled = dispatch_command(call, picker);
    return out;
}

// A test name from a case's text: letters and digits kept, the rest "_".
std::string case_name(std::string text, std::size_t index) {
    // Test names allow only letters, digits and underscores; the index keeps names unique once
    // they are folded. For example, "scan-models" at index 10 becomes "scan_models_10", and the
    // empty name at index 15 becomes "_15".
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text + "_" + std::to_string(index);
}

// ---- name matching, through the bridge as the page sees it ----------------

struct NameCase {
    std::string name;
    bool handled;
};
// Printing the name as JSON makes trailing spaces, newlines and NUL bytes visible in failure
// messages.
void PrintTo(const NameCase& c, std::ostream* os) { *os << nlohmann::json(c.name).dump(); }

class LibraryCommandNameTest : public ::testing::TestWithParam<NameCase> {};

// A handled name may answer anything but "not found"; for example, scan_models with {} answers an
// argument error, and that still counts as handled.
TEST_P(LibraryCommandNameTest, OnlyTheExactNamesAreHandled) {
    const auto& c = GetParam();
    FakePicker picker;
    const auto permissions = config::build_permission_table();
    bridge::InvokeBridge bridge("key", permissions, make_command_handler(picker));
    std::vector<bridge::Answer> answers;
    bridge.handle({.command = c.name, .args_json = "{}", .invoke_key = "key",
                   .page_url = "quillmoor://localhost/index.html", .window_label = "main", .webview_label = "main"},
                  [&](bridge::Answer a) { answers.push_back(std::move(a)); });

    ASSERT_EQ(answers.size(), 1u);
    // The exact text the bridge gives for a name no handler took.
    const answer_json not_found = "Command " + c.name + " not found";
    if (c.handled) {
        EXPECT_NE(answers[0].value(), not_found);
    } else {
        EXPECT_FALSE(answers[0].ok());
        EXPECT_EQ(answers[0].value(), not_found);
    }
}

// The s suffix keeps the embedded NUL, so a name that differs only by a trailing NUL byte is
// tested and refused. Case, spacing, plural and separator variants are all refused too.
INSTANTIATE_TEST_SUITE_P(Library, LibraryCommandNameTest, ::testing::Values(
    NameCase{"choose_models_folder", true},
    NameCase{"scan_models", true},
    NameCase{"read_model_text", true},
    NameCase{"Scan_models", false},
    NameCase{"scan_Models", false},
    NameCase{"SCAN_MODELS", false},
    NameCase{"scan_models ", false},
    NameCase{" scan_models", false},
    NameCase{"scan_model", false},
    NameCase{"scan_modelss", false},
    NameCase{"scan-models", false},
    NameCase{"scan_models\0"s, false},
    NameCase{"read_model_text\n", false},
    NameCase{"Choose_models_folder", false},
    NameCase{"choose_models_folder_", false},
    NameCase{"", false}),
    [](const auto& info) { return case_name(info.param.name, info.index); });

// An unknown name leaves the call unanswered, and the picker's empty title list shows that no
// dialog was opened.
TEST(LibraryDispatch, UnknownNameIsLeftUnansweredAndNothingRuns) {
    FakePicker picker("/somewhere");
    const auto result = dispatch("choose_models_folder ", json::object(), picker);
    EXPECT_FALSE(result.handled);
    EXPECT_TRUE(result.answers.empty());
    EXPECT_TRUE(picker.titles.empty());
}

// ---- argument errors --------------------------------------------------------

struct ArgumentCase {
    std::string command;
    std::string args_json;
    std::string error;
};
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.command << " " << c.args_json; }

class LibraryArgumentErrorTest : public ::testing::TestWithParam<ArgumentCase> {};

// Each error is "invalid args `<key>` for command `<name>`: " followed by either the missing-key
// text or the same type-mismatch wording the bridge uses.
TEST_P(LibraryArgumentErrorTest, RejectsWithTheBridgesText) {
    const auto& c = GetParam();
    FakePicker picker;
    const auto result = dispatch(c.command, json::parse(c.args_json), picker);
    EXPECT_TRUE(result.handled);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_FALSE(result.answers[0].ok());
    EXPECT_EQ(result.answers[0].value(), answer_json(c.error));
}

// Prefixes shared by every expected error of each command.
const std::string kScanPrefix = "invalid args `folder` for command `scan_models`: ";
const std::string kReadPrefix = "invalid args `path` for command `read_model_text`: ";

// Arguments that are null or an array, rather than an object, count as the key being missing. Key
// names match case-sensitively, so "Folder" does not stand for "folder".
INSTANTIATE_TEST_SUITE_P(Library, LibraryArgumentErrorTest, ::testing::Values(
    ArgumentCase{"scan_models", "{}", kScanPrefix + "command scan_models missing required key folder"},
    ArgumentCase{"scan_models", "null", kScanPrefix + "command scan_models missing required key folder"},
    ArgumentCase{"scan_models", "[\"/tmp\"]", kScanPrefix + "command scan_models missing required key folder"},
    ArgumentCase{"scan_models", R"({"path":"/tmp"})", kScanPrefix + "command scan_models missing required key folder"},
    ArgumentCase{"scan_models", R"({"Folder":"/tmp"})", kScanPrefix + "command scan_models missing required key folder"},
    ArgumentCase{"scan_models", R"({"folder":null})", kScanPrefix + "invalid type: null, expected a string"},
    ArgumentCase{"scan_models", R"({"folder":true})", kScanPrefix + "invalid type: boolean `true`, expected a string"},
    ArgumentCase{"scan_models", R"({"folder":false})", kScanPrefix + "invalid type: boolean `false`, expected a string"},
    ArgumentCase{"scan_models", R"({"folder":5})", kScanPrefix + "invalid type: integer `5`, expected a string"},
    ArgumentCase{"scan_models", R"({"folder":-5})", kScanPrefix + "invalid type: integer `-5`, expected a string"},
    ArgumentCase{"scan_models", R"({"folder":1.5})", kScanPrefix + "invalid type: floating point `1.5`, expected a string"},
    ArgumentCase{"scan_models", R"({"folder":[]})", kScanPrefix + "invalid type: sequence, expected a string"},
    ArgumentCase{"scan_models", R"({"folder":{}})", kScanPrefix + "invalid type: map, expected a string"},
    ArgumentCase{"read_model_text", "{}", kReadPrefix + "command read_model_text missing required key path"},
    ArgumentCase{"read_model_text", R"({"folder":"/tmp/x.qm3d"})", kReadPrefix + "command read_model_text missing required key path"},
    ArgumentCase{"read_model_text", R"({"path":null})", kReadPrefix + "invalid type: null, expected a string"},
    ArgumentCase{"read_model_text", R"({"path":true})", kReadPrefix + "invalid type: boolean `true`, expected a string"},
    ArgumentCase{"read_model_text", R"({"path":5})", kReadPrefix + "invalid type: integer `5`, expected a string"},
    ArgumentCase{"read_model_text", R"({"path":1.5})", kReadPrefix + "invalid type: floating point `1.5`, expected a string"},
    ArgumentCase{"read_model_text", R"({"path":["a"]})", kReadPrefix + "invalid type: sequence, expected a string"},
    ArgumentCase{"read_model_text", R"({"path":{"a":1}})", kReadPrefix + "invalid type: map, expected a string"}),
    [](const auto& info) { return case_name(info.param.command + info.param.args_json, info.index); });

// Each answer comes from the required key's value, a folder that is not there and a file that is
// not there, which shows the other members, even mistyped ones, were ignored. The read failure
// reports the system's text with "(os error 2)".
TEST(LibraryDispatch, ExtraArgumentMembersAreIgnored) {
    FakePicker picker;
    const auto scan = dispatch("scan_models", {{"folder", "/no/such/models/folder"}, {"path", 5}, {"x", nullptr}}, picker);
    ASSERT_EQ(scan.answers.size(), 1u);
    EXPECT_EQ(scan.answers[0].value(), answer_json("That models folder no longer exists."));

    const auto read = dispatch("read_model_text", {{"path", "/no/such/model.qm3d"}, {"folder", true}}, picker);
    ASSERT_EQ(read.answers.size(), 1u);
    EXPECT_FALSE(read.answers[0].ok());
    EXPECT_EQ(read.answers[0].value(), answer_json("Could not read model: No such file or directory (os error 2)"));
}

// ---- choose_models_folder -------------------------------------------------

struct ChooseCase {
    std::string label;
    std::optional<std::string> picked;
    answer_json answer;
};
void PrintTo(const ChooseCase& c, std::ostream* os) { *os << c.label; }

class LibraryChooseFolderTest : public ::testing::TestWithParam<ChooseCase> {};

// The answer is ok even when the dialog is cancelled, with a null value. The dialog title is
// fixed.
TEST_P(LibraryChooseFolderTest, AnswersThePickedFolderAsTextOrNull) {
    const auto& c = GetParam();
    FakePicker picker(c.picked);
    // Arguments, whatever they are, change nothing.
    for (const json& args : {json::object(), json(nullptr), json{{"folder", 5}, {"path", "/x"}}}) {
        // Cleared on each pass, so each dispatch is seen to open exactly one dialog, whatever its
        // arguments.
        picker.titles.clear();
        const auto result = dispatch("choose_models_folder", args, picker);
        EXPECT_TRUE(result.handled);
        ASSERT_EQ(result.answers.size(), 1u);
        EXPECT_TRUE(result.answers[0].ok());
        EXPECT_EQ(result.answers[0].value(), c.answer);
        EXPECT_EQ(picker.titles, std::vector<std::string>{"Choose Quillmoor3D Models Folder"});
    }
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryChooseFolderTest, ::testing::Values(
    ChooseCase{"Chosen", "/home/me/Models", answer_json("/home/me/Models")},
    ChooseCase{"NonAscii", "/home/me/Modèles 3D", answer_json("/home/me/Modèles 3D")},
    ChooseCase{"Cancelled", std::nullopt, answer_json(nullptr)},
    ChooseCase{"InvalidUtf8", "/home/me/caf\xE9/m\xFF\xFE", answer_json("/home/me/caf\uFFFD/m\uFFFD\uFFFD")},
    ChooseCase{"TruncatedSequence", "/srv/\xE2\x82", answer_json("/srv/\uFFFD")}),
    [](const auto& info) { return info.param.label; });

// The call is handed over as a temporary; its answer still arrives exactly once before that
// temporary is gone.
TEST(LibraryDispatch, CallHandedOverByValueIsAnsweredOnce) {
    FakePicker picker("/models");
    std::vector<bridge::Answer> answers;
    const bool handled = dispatch_command(
        bridge::CommandCall("choose_models_folder", json::object(), [&](bridge::Answer a) { answers.push_back(std::move(a)); }),
        picker);
    EXPECT_TRUE(handled);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value(), answer_json("/models"));
}

// ---- failures that commands do not foresee -------------------------------------

struct NotAnException {};

// Calls through the bridge as the page makes them, to the command handler
// with `picker` and the walk's thread starter.
class BridgeRun {
public:
    // Members are initialised in the order they are declared, so permissions_ exists before
    // bridge_ is built with it.
    BridgeRun(FolderPicker& picker, ThreadStarter start_thread)
        : permissions_(config::build_permission_table()),
          bridge_("key", permissions_, make_command_handler(picker, std::move(start_thread))) {}

    // Each call must be delivered, since the key and page URL match; the answers are collected so
    // that a test can count them.
    std::vector<bridge::Answer> call(const std::string& command, const json& args) {
        std::vector<bridge::Answer> answers;
        EXPECT_TRUE(bridge_.handle({.command = command, .args_json = args.dump(), .invoke_key = "key",
                                    .page_url = "quillmoor://localhost/index.html", .window_label = "main",
                                    .webview_label = "main"},
                                   [&](bridge::Answer a) { answers.push_back(std::move(a)); }));
        return answers;
    }

private:
    config::PermissionTable permissions_;
    bridge::InvokeBridge bridge_;
};

// A dialog that fails once with what `fail` throws, then picks "/models".
class FailingPicker : public FolderPicker {
public:
    explicit FailingPicker(std::function<void()> fail) : fail_(std::move(fail)) {}
    std::optional<std::string> pick_folder(std::string_view) override {
        // std::exchange returns the old flag and sets it, so fail_ runs on the first pick only. If
        // fail_ throws, the return is not reached; every later pick gives "/models".
        if (std::exchange(failed_, true) == false) fail_();
        return "/models";
    }

private:
    std::function<void()> fail_;
    bool failed_ = false;
};

// Starts threads as std::thread does, except that the first start of all
// fails with what `fail` throws.
ThreadStarter failing_once(std::function<void()> fail) {
    // The flag sits behind a shared_ptr, so every copy of the returned starter shares one flag,
    // and only the first start among all the copies fails.
    return [fail = std::move(fail), failed = std::make_shared<bool>(false)](std::function<void()> body) {
        if (std::exchange(*failed, true) == false) fail();
        return std::thread(std::move(body));
    };
}

// cause is the text expected after the command's own error prefix, in the answer or on standard
// error.
struct FailureCase {
    std::string label;
    std::function<void()> fail;
    std::string cause;
    bool walk_goes_on;  // thrown by a thread start, it means that the system cannot start one
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

// Expected texts: a system_error gives the system's message plus "(os error N)", bad_alloc gives
// "out of memory", a runtime_error gives its what(), and a thrown non-exception gives "unknown
// error". walk_goes_on is true for the first two only.
const std::vector<FailureCase> kFailures{
    {"SystemError", [] { throw std::system_error(EIO, std::system_category(), "dialog"); }, "Input/output error (os error 5)", true},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, "out of memory", true},
    {"RuntimeError", [] { throw std::runtime_error("the portal went away"); }, "the portal went away", false},
    {"NotAnException", [] { throw NotAnException{}; }, "unknown error", false},
};

class LibraryCommandFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The folder choice never answers an error: it answers null, and the cause
// goes to standard error. The next choice is answered as usual.
TEST_P(LibraryCommandFailureTest, FolderChoiceThatThrowsAnswersNullAndTellsTheCause) {
    const auto& c = GetParam();
    FailingPicker picker(c.fail);
    BridgeRun run(picker, start_std_thread);
    ::testing::internal::CaptureStderr();
    // Standard error is captured around this one call, so the report checked belongs to the failed
    // choice.
    const auto failed = run.call("choose_models_folder", json::object());
    const std::string reported = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].ok());
    EXPECT_EQ(failed[0].value(), answer_json(nullptr));
    // The report is "choose_models_folder failed: " followed by the cause; the answer itself
    // carries only null.
    EXPECT_NE(reported.find("choose_models_folder failed: " + c.cause), std::string::npos) << reported;

    // The picker's flag is now set, so this second choice shows the command is usable again after
    // a failure.
    const auto next = run.call("choose_models_folder", json::object());
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].value(), answer_json("/models"));
}

// A scan whose walk throws is rejected with the cause after the walk's error
// text, unless the walk could go on: a worker that cannot be started (the
// system's error, or no memory for it) leaves the list as it is.
TEST_P(LibraryCommandFailureTest, ScanThatThrowsAnswersTheCause) {
    // With one core the default walk starts no worker, so the failing starter would never be
    // reached.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the default walk starts no worker on one core";
    const auto& c = GetParam();
    test::TempTree tree;
    // Four models spread over three folders, so that the walk has sub-folders to hand to a worker.
    for (const char* file : {"top.qm3d", "a/x.qm3d", "b/y.qm3d", "b/c/z.qm3d"}) tree.file(file);
    FakePicker picker;
    BridgeRun run(picker, failing_once(c.fail));
    // The first scan meets the failing start; the second scan, with the flag spent, lists all four
    // models and serves as the reference.
    const auto failed = run.call("scan_models", {{"folder", tree.root()}});
    const auto next = run.call("scan_models", {{"folder", tree.root()}});
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    ASSERT_TRUE(next[0].ok());
    EXPECT_EQ(next[0].value().size(), 4u);
    // A system_error or bad_alloc from a thread start means the system cannot start one, so the
    // walk goes on without that worker and gives the full list. Any other failure rejects the scan
    // with "Could not read folder: " followed by the cause.
    if (c.walk_goes_on) {
        EXPECT_TRUE(failed[0].ok());
        EXPECT_EQ(failed[0].value(), next[0].value());
    } else {
        EXPECT_FALSE(failed[0].ok());
        EXPECT_EQ(failed[0].value(), answer_json("Could not read folder: " + c.cause));
    }
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryCommandFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.label; });

// An answer that is given and then fails is not followed by a second one.
TEST(LibraryDispatch, CommandThatThrowsAfterItsAnswerIsNotAnsweredAgain) {
    FakePicker picker("/models");
    int answers = 0;
    bridge::CommandCall call("choose_models_folder", json::object(), [&](bridge::Answer) {
        ++answers;
        throw std::system_error(EPIPE, std::system_category(), "reply");
    });
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(dispatch_command(call, picker));
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answers, 1);
    // EPIPE gives the system's "Broken pipe" text with "(os error 32)".
    EXPECT_NE(reported.find("choose_models_folder failed: Broken pipe (os error 32)"), std::string::npos) << reported;
}

}  // namespace
}  // namespace qm::library
