#include "bridge/reply_pieces.h"

#include <algorithm>

namespace qm::bridge {

std::size_t piece_end(std::string_view text, std::size_t from, std::size_t limit) {
    if (text.size() - from <= limit) return text.size();
    std::size_t end = from + std::max<std::size_t>(limit, 1);
    // Back off over continuation bytes to the start of the character that the cut would split.
    while (end > from && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (end == from) {  // a limit below one character: take the whole character
        end = from + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return end;
}

ReplyPieces::Piece ReplyPieces::hold(std::string text) {
    held_.push_back(Held{++last_id_, std::move(text)});
    return take(held_.back());
}

void ReplyPieces::release_all() {
    held_.clear();
    last_piece_owner_.clear();
    last_piece_owner_.shrink_to_fit();
}

std::optional<ReplyPieces::Piece> ReplyPieces::next(std::uint64_t id) {
    const auto found = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.id == id; });
    if (found == held_.end()) return std::nullopt;
    return take(*found);
}

ReplyPieces::Piece ReplyPieces::take(Held& held) {
    const std::size_t start = held.offset;
    const std::size_t end = piece_end(held.text, start, kPieceBytes);
    held.offset = end;
    if (end < held.text.size()) return Piece{std::string_view(held.text).substr(start, end - start), held.id};
    // The last piece: the text is released, its piece kept until the next call.
    last_piece_owner_ = held.text.substr(start);
    const auto self = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return &h == &held; });
    held_.erase(self);
    return Piece{last_piece_owner_, std::nullopt};
}

}  // namespace qm::bridge
