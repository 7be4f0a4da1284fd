#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace qm::bridge {

// The end of the piece of `text` (valid UTF-8) that starts at `from` and
// holds at most `limit` bytes (at least one character): never inside a
// character, so that every piece is valid UTF-8 by itself.
std::size_t piece_end(std::string_view text, std::size_t from, std::size_t limit);

// Resolved texts too large for one reply, held while the page takes them
// piece by piece, one reply each, so that no single reply holds the page for
// long. A text is released with its last piece, or with every other when the
// page that asked for them goes: what is held is only what the page asked
// for and has not taken yet, however many texts that is.
class ReplyPieces {
public:
    static constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;

    struct Piece {
        std::string_view text;  // valid until the next call on this object
        std::optional<std::uint64_t> more;  // the id to ask for the next piece, or none after the last
    };

    // Whether `text` goes in more than one piece.
    static bool needs_pieces(std::string_view text) { return text.size() > kPieceBytes; }

    // Holds `text` and gives its first piece.
    Piece hold(std::string text);
    // The next piece of the text held under `id`, or none when no such text is held.
    std::optional<Piece> next(std::uint64_t id);
    // Releases every text held: the page that would take them is gone.
    void release_all();

private:
    struct Held {
        std::uint64_t id;
        std::string text;
        std::size_t offset = 0;
    };
    Piece take(Held& held);

    std::deque<Held> held_;
    std::uint64_t last_id_ = 0;
    std::string last_piece_owner_;  // a released text's last piece lives here until the next call
};

}  // namespace qm::bridge
