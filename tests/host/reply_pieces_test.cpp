#include "bridge/reply_pieces.h"

#include <gtest/gtest.h>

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

TEST(ReplyPieces, HoldsABoundedNumberOfTexts) {
    ReplyPieces pieces;
    const std::string text(ReplyPieces::kPieceBytes + 1, 'x');
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < ReplyPieces::kHeldTexts + 1; ++i) ids.push_back(*pieces.hold(text).more);
    EXPECT_FALSE(pieces.next(ids[0])) << "the oldest is released";
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const auto last = pieces.next(ids[i]);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->text, "x");
        EXPECT_FALSE(last->more);
    }
    EXPECT_FALSE(pieces.next(12345));
}

}  // namespace
}  // namespace qm::bridge
