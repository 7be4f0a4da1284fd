// The host's one UTF-8 module. The tables hold the inputs on which the
// replacement and the cut rules of its callers differ: ill-formed sequences
// (overlong, surrogate, beyond U+10FFFF, cut short) and stray bytes.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::text {
namespace {

const std::string kFffd(kReplacementCharacter);

struct CharacterCase {
    std::string label;
    std::string bytes;
    char32_t code;
    std::size_t length;  // of the character, or of the maximal subpart that one U+FFFD replaces
    bool well_formed;
    std::string lossy;  // the conversion of `bytes`
};

TEST(Utf8, DecodesCharactersAndReplacesEachMaximalSubpartOnce) {
    const std::vector<CharacterCase> cases = {
        {"ASCII", "A", 0x41, 1, true, "A"},
        {"two bytes", "\xC3\xA9", 0xE9, 2, true, "\xC3\xA9"},
        {"three bytes", "\xE4\xB8\xAD", 0x4E2D, 3, true, "\xE4\xB8\xAD"},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4, true, "\xF0\x9F\x98\x80"},
        {"highest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true, "\xF4\x8F\xBF\xBF"},
        {"U+FFFD itself", kFffd, 0xFFFD, 3, true, kFffd},
        {"lone continuation", "\x80", 0xFFFD, 1, false, kFffd},
        {"overlong two bytes", "\xC0\x80", 0xFFFD, 1, false, kFffd + kFffd},
        {"overlong three bytes", "\xE0\x80\x80", 0xFFFD, 1, false, kFffd + kFffd + kFffd},
        {"overlong four bytes", "\xF0\x80\x80\x80", 0xFFFD, 1, false, kFffd + kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", 0xFFFD, 1, false, kFffd + kFffd + kFffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, false, kFffd + kFffd + kFffd + kFffd},
        {"no lead byte", "\xF5\x80", 0xFFFD, 1, false, kFffd + kFffd},
        {"cut short: one U+FFFD", "\xE4\xB8", 0xFFFD, 2, false, kFffd},
        {"cut short before ASCII", "\xF0\x9F\x98x", 0xFFFD, 3, false, kFffd + "x"},
        {"cut short before a lead", "\xE0\xA0\xC3\xA9", 0xFFFD, 2, false, kFffd + "\xC3\xA9"},
    };
    for (const CharacterCase& c : cases) {
        const Utf8Character decoded = decode_utf8(c.bytes);
        EXPECT_EQ(decoded.code, c.code) << c.label;
        EXPECT_EQ(decoded.length, c.length) << c.label;
        EXPECT_EQ(decoded.well_formed, c.well_formed) << c.label;
        EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy) << c.label;
        EXPECT_EQ(is_valid_utf8(c.bytes), c.well_formed) << c.label;
    }
}

TEST(Utf8, ChecksWholeTextsAcrossTheirAsciiRuns) {
    // Eight ASCII bytes are taken at once: the sequence after, across or at the end of such a run.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"abcdefgh", true},
        {"abcdefg\xC3\xA9", true},
        {"abcdefgh\xC3\xA9", true},
        {"abcdefgh\xC3", false},
        {"abcdefghijklmno\x80", false},
        {"abcdefgh\xED\xA0\x80ijklmnop", false},
        {std::string("nul\0byte", 8), true},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

struct CutCase {
    std::string label;
    std::string text;
    std::size_t max_bytes;
    std::size_t length;
};

TEST(Utf8, CutsTextsBetweenCharactersAndBytesThatAreNoUtf8AtTheLimit) {
    const std::vector<CutCase> cases = {
        {"fits", "abc", 5, 3},
        {"fits exactly", "ab\xC3\xA9", 4, 4},
        {"between characters", "ab\xC3\xA9", 2, 2},
        {"inside two bytes", "ab\xC3\xA9", 3, 2},
        {"inside three bytes", "a\xE4\xB8\xAD", 3, 1},
        {"inside four bytes, last place", "a\xF0\x9F\x98\x80", 4, 1},
        {"a character longer than the limit", "\xE4\xB8\xAD", 2, 0},
        {"limit 0", "abc", 0, 0},
        // No lead byte within three bytes before the cut: cut at the limit.
        {"stray continuation bytes", "ab\x80\x80\x80\x80\x80", 6, 6},
        {"continuation after ASCII", "abc\x80\x80", 4, 4},
        // A byte from 0xC0 up leads what follows it, whether or not it makes a well-formed sequence.
        {"after a byte that leads nothing well-formed", "a\xC0\x80\x80", 2, 1},
        {"after a lead cut short", "a\xE4\xB8" "b", 2, 1},
    };
    for (const CutCase& c : cases) EXPECT_EQ(utf8_prefix_length(c.text, c.max_bytes), c.length) << c.label;
}

}  // namespace
}  // namespace qm::text
