#include "bridge/reply_pieces.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::bridge {
namespace {

TEST(ReplyPieces, CutsOnlyBetweenCharacters) {
    struct Case {
        std::string text;
        std::size_t from, limit, end;
    };
    const std::vector<Case> cases{
        {"abcdef", 0, 4, 4},
        {"abcdef", 4, 4, 6},                // the rest fits
        {"ab\xC3\xA9" "cd", 0, 3, 2},      // é would be split: cut before it
        {"ab\xF0\x9F\x98\x80" "c", 0, 5, 2},  // so would 😀
        {"ab\xF0\x9F\x98\x80" "c", 0, 6, 6},
        {"\xE4\xB8\xAD" "x", 0, 1, 3},      // a limit below one character takes the whole character
        {"", 0, 4, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(piece_end(c.text, c.from, c.limit), c.end) << c.text << " " << c.limit;
}

TEST(ReplyPieces, GivesATextBackWholeInPiecesAndThenReleasesIt) {
    ReplyPieces pieces;
    // Characters of one to four bytes, so that cuts fall at every place within them.
    std::string text;
    while (text.size() < 2 * ReplyPieces::kPieceBytes + 100) text += "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    ASSERT_TRUE(ReplyPieces::needs_pieces(text));

    auto piece = pieces.hold(text);
    std::string joined(piece.text);
    int count = 1;
    while (piece.more) {
        const std::uint64_t id = *piece.more;
        auto next = pieces.next(id);
        ASSERT_TRUE(next);
        EXPECT_LE(next->text.size(), ReplyPieces::kPieceBytes);
        EXPECT_NE(static_cast<unsigned char>(next->text[0]) & 0xC0, 0x80u);
        joined += next->text;
        piece = *next;
        ++count;
        if (!piece.more) {
            EXPECT_FALSE(pieces.next(id)) << "released with its last piece";
        }
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(joined, text);
}

// Texts asked for at once are all held, however many, until each is taken
// or the page goes; pieces of different texts may be asked for in any order.
TEST(ReplyPieces, HoldsEveryTextUntilTakenOrReleased) {
    ReplyPieces pieces;
    constexpr int kTexts = 6;
    std::vector<std::string> texts;
    std::vector<std::string> taken;
    std::vector<std::optional<std::uint64_t>> more;
    for (int i = 0; i < kTexts; ++i) {
        texts.push_back(std::string(2 * ReplyPieces::kPieceBytes + 1, static_cast<char>('a' + i)));
        const auto first = pieces.hold(texts.back());
        taken.emplace_back(first.text);
        more.push_back(first.more);
    }
    for (bool any = true; any;) {  // one piece of each text in turn, the newest first
        any = false;
        for (int i = kTexts - 1; i >= 0; --i) {
            if (!more[i]) continue;
            const auto piece = pieces.next(*more[i]);
            ASSERT_TRUE(piece) << "text " << i;
            taken[i] += piece->text;
            more[i] = piece->more;
            any = true;
        }
    }
    for (int i = 0; i < kTexts; ++i) EXPECT_EQ(taken[i], texts[i]) << "text " << i;

    const auto first = pieces.hold(texts[0]);
    const auto second = pieces.hold(texts[1]);
    pieces.release_all();
    EXPECT_FALSE(pieces.next(*first.more));
    EXPECT_FALSE(pieces.next(*second.more));
    EXPECT_FALSE(pieces.next(12345));
    const auto after = pieces.hold(texts[2]);  // holding goes on as before
    ASSERT_TRUE(after.more);
    EXPECT_TRUE(pieces.next(*after.more));
}

}  // namespace
}  // namespace qm::bridge
