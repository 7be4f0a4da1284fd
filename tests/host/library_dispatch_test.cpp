#include "library/dispatch_command.h"

#include "bridge/invoke_bridge.h"
#include "config/permission_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qm::library {
namespace {

using nlohmann::json;
using answer_json = nlohmann::ordered_json;  // an answer's value
using namespace std::string_literals;

class FakePicker : public FolderPicker {
public:
    explicit FakePicker(std::optional<std::string> answer = std::nullopt) : answer_(std::move(answer)) {}
    std::optional<std::string> pick_folder(std::string_view title) override {
        titles.emplace_back(title);
        return answer_;
    }
    std::vector<std::string> titles;

private:
    std::optional<std::string> answer_;
};

struct Dispatched {
    bool handled = false;
    std::vector<bridge::Answer> answers;
};

Dispatched dispatch(const std::string& name, json args, FolderPicker& picker) {
    Dispatched out;
    bridge::CommandCall call(name, std::move(args), [&](bridge::Answer a) { out.answers.push_back(std::move(a)); });
    out.handled = dispatch_command(call, picker);
    return out;
}

// A test name from a case's text: letters and digits kept, the rest "_".
std::string case_name(std::string text, std::size_t index) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text + "_" + std::to_string(index);
}

// ---- name matching, through the bridge as the page sees it ----------------

struct NameCase {
    std::string name;
    bool handled;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << nlohmann::json(c.name).dump(); }

class LibraryCommandNameTest : public ::testing::TestWithParam<NameCase> {};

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
    const answer_json not_found = "Command " + c.name + " not found";
    if (c.handled) {
        EXPECT_NE(answers[0].value(), not_found);
    } else {
        EXPECT_FALSE(answers[0].ok());
        EXPECT_EQ(answers[0].value(), not_found);
    }
}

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

TEST_P(LibraryArgumentErrorTest, RejectsWithTheBridgesText) {
    const auto& c = GetParam();
    FakePicker picker;
    const auto result = dispatch(c.command, json::parse(c.args_json), picker);
    EXPECT_TRUE(result.handled);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_FALSE(result.answers[0].ok());
    EXPECT_EQ(result.answers[0].value(), answer_json(c.error));
}

const std::string kScanPrefix = "invalid args `folder` for command `scan_models`: ";
const std::string kReadPrefix = "invalid args `path` for command `read_model_text`: ";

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

TEST_P(LibraryChooseFolderTest, AnswersThePickedFolderAsTextOrNull) {
    const auto& c = GetParam();
    FakePicker picker(c.picked);
    // Arguments, whatever they are, change nothing.
    for (const json& args : {json::object(), json(nullptr), json{{"folder", 5}, {"path", "/x"}}}) {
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

}  // namespace
}  // namespace qm::library
