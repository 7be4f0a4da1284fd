#include "library/model_entry.h"

#include "bridge/command_call.h"
#include "bridge/json_text.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace qm::library {
namespace {

std::string compact(const std::vector<ModelEntry>& list) { return model_entries_json(list); }

TEST(LibraryModelEntryJson, EmptyListIsBrackets) { EXPECT_EQ(compact({}), "[]"); }

TEST(LibraryModelEntryJson, KeysInRecordOrderWithoutWhitespace) {
    // The second size is the largest uint64, which must appear in all twenty digits.
    const std::vector<ModelEntry> list{
        {"hero.QM3D", "/m/sub/hero.QM3D", "sub/hero.QM3D", 0, 0},
        {"b.qm3d", "/m/b.qm3d", "b.qm3d", std::numeric_limits<std::uint64_t>::max(), 1700000000},
    };
    // The adjacent raw literals join into one expected text, with no space after any colon or
    // comma.
    EXPECT_EQ(compact(list),
              R"([{"name":"hero.QM3D","path":"/m/sub/hero.QM3D","relative_path":"sub/hero.QM3D","size":0,"modified":0},)"
              R"({"name":"b.qm3d","path":"/m/b.qm3d","relative_path":"b.qm3d","size":18446744073709551615,"modified":1700000000}])");
}

// One escaping case: label names the test instance, text is the name given, and written is how it
// must appear between the quotes.
struct EscapeCase {
    std::string label;
    std::string text;
    std::string written;
};
// Makes gtest show the label rather than the raw bytes when a case fails.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class LibraryJsonEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(LibraryJsonEscapeTest, EscapesOnlyQuoteBackslashAndControls) {
    const auto& c = GetParam();
    // Every field but the name is fixed, so only the name's escaping can change the output.
    const std::string json = compact({{c.text, "p", "r", 1, 2}});
    EXPECT_EQ(json, "[{\"name\":\"" + c.written + R"(","path":"p","relative_path":"r","size":1,"modified":2}])");
    // And the page gets the text back unchanged.
    EXPECT_EQ(nlohmann::json::parse(json)[0]["name"], c.text);
}

// DEL and the slash stay raw, and so does non-ASCII UTF-8, including U+2028.
INSTANTIATE_TEST_SUITE_P(Library, LibraryJsonEscapeTest, ::testing::Values(
    EscapeCase{"Quote", "say \"hi\".qm3d", R"(say \"hi\".qm3d)"},
    EscapeCase{"Backslash", R"(a\b\\c)", R"(a\\b\\\\c)"},
    EscapeCase{"ShortControlEscapes", "\b\t\n\f\r", R"(\b\t\n\f\r)"},
    EscapeCase{"OtherControls", std::string("\x00\x01\x0b\x1f", 4), R"(\u0000\u0001\u000b\u001f)"},
    EscapeCase{"DeleteAndSlashUnescaped", "a/b\x7f", "a/b\x7f"},
    EscapeCase{"ApostropheAndAmpersand", "Tom's & Jerry's.qm3d", "Tom's & Jerry's.qm3d"},
    EscapeCase{"NonAsciiAsUtf8", "Éclair Жар 中文 😀 \u2028.qm3d", "Éclair Жар 中文 😀 \u2028.qm3d"}),
    [](const auto& info) { return info.param.label; });


// Text answers are written straight into the reply; the page must read the
// same envelope as from the general JSON writer, byte for byte.
TEST(LibraryReplyText, TextAnswersMatchTheGeneralJsonWriter) {
    std::string every_ascii;
    // Covers NUL through DEL, so every escape rule of the general writer is met.
    for (int c = 0; c < 128; ++c) every_ascii.push_back(static_cast<char>(c));
    const std::vector<std::string> texts{"", "plain", every_ascii, "\uFEFF{\"a\":\"\\\\\"}",
                                         "\xEF\xBB\xBF{}\r\n", "Éclair Жар 中文 😀 \u2028\u2029"};
    // Characters to escape at every place within and across eight-byte words.
    std::vector<std::string> all = texts;
    // The quote lands at offsets 0 to 19 and the newline at 22 to 30; for k = 3 that is "aaa", the
    // quote, 16 b's, then the backslash at offset 20.
    for (std::size_t k = 0; k < 20; ++k)
        all.push_back(std::string(k, 'a') + "\"" + std::string(19 - k, 'b') + "\\\x1f" + std::string(k % 9, 'c') + "\n");
    for (const auto& text : all) {
        bridge::Answer answer;
        // The checks below rely on resolve_text handing its answer to this callback before it
        // returns.
        bridge::CommandCall call("read_model_text", nlohmann::json::object(), [&](bridge::Answer a) { answer = std::move(a); });
        call.resolve_text(text);
        // ordered_json keeps ok, value and error in that order, and dump with ensure_ascii false
        // leaves non-ASCII as UTF-8.
        const nlohmann::ordered_json envelope = {{"ok", true}, {"value", text}, {"error", nullptr}};
        EXPECT_EQ(answer.envelope(), envelope.dump(-1, ' ', false)) << text;
        EXPECT_EQ(answer.value(), text);
        // The page receives the text itself, without escapes.
        EXPECT_EQ(answer.form(), bridge::Answer::Form::Text);
        EXPECT_EQ(answer.payload(), text);
    }
    // The quotes in the error must be escaped in the envelope, and an Envelope answer's payload is
    // the envelope itself.
    bridge::Answer rejected = bridge::Answer::rejected("Could not read model: \"x\"");
    EXPECT_EQ(rejected.envelope(), R"({"ok":false,"value":null,"error":"Could not read model: \"x\""})");
    EXPECT_EQ(rejected.form(), bridge::Answer::Form::Envelope);
    EXPECT_EQ(rejected.payload(), rejected.envelope());
}

// The envelope travels to the page as ASCII: each character beyond ASCII as
// a \u escape, so that it parses to the same value.
struct AsciiCase {
    std::string label;
    std::string json;
    std::string written;  // empty: nothing to escape, nothing appended
};
void PrintTo(const AsciiCase& c, std::ostream* os) { *os << c.label; }

class LibraryAsciiEnvelopeTest : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(LibraryAsciiEnvelopeTest, EscapesEveryCharacterBeyondAscii) {
    const auto& c = GetParam();
    std::string out = "kept:";
    // The prefix shows that text is appended, never replaced, and that nothing is added when there
    // is nothing to escape.
    EXPECT_EQ(bridge::append_ascii_json(out, c.json), !c.written.empty());
    EXPECT_EQ(out, "kept:" + c.written);
    // The ill-formed case is not valid JSON, and its replacements change the value, so the round
    // trip is skipped.
    if (c.written.empty() || !nlohmann::json::accept(c.json)) return;
    EXPECT_EQ(nlohmann::json::parse(c.written), nlohmann::json::parse(c.json));
}

// Four-byte characters become UTF-16 surrogate pairs, and each ill-formed byte becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(Library, LibraryAsciiEnvelopeTest, ::testing::Values(
    AsciiCase{"AsciiUntouched", R"({"a":"b\"c\u00e9\u0001"})", ""},
    AsciiCase{"TwoByte", R"(["Éclair Zoë"])", R"(["\u00c9clair Zo\u00eb"])"},
    AsciiCase{"ThreeByte", "[\"中文 \u2028\uFEFF\"]", R"(["\u4e2d\u6587 \u2028\ufeff"])"},
    AsciiCase{"FourByteAsSurrogatePair", R"({"😀":"𝄞x"})", R"({"\ud83d\ude00":"\ud834\udd1ex"})"},
    AsciiCase{"AtEveryPlaceOfAWord", "[\"abcdefgé\",\"abcdefghé\",\"é\"]",
              R"(["abcdefg\u00e9","abcdefgh\u00e9","\u00e9"])"},
    AsciiCase{"IllFormedBytesReplaced", std::string("\"\x80 \xC0\x80 \xED\xA0\x80 \xE4\xB8\"", 13),
              R"("\ufffd \ufffd\ufffd \ufffd\ufffd\ufffd \ufffd\ufffd")"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace qm::library
