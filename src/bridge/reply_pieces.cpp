/*
 * Cuts large texts into pieces on UTF-8 boundaries and hands them out under numeric ids. hold and
 * next both go through take, which advances the held text's offset. On the last piece the entry is
 * erased and its remainder is copied into a member string, so the returned view stays valid until
 * the next call.
 */
#include "bridge/reply_pieces.h"

#include "text/utf8.h"

#include <algorithm>

namespace qm::bridge {

std::size_t piece_end(std::string_view text, std::size_t from, std::size_t limit) {
    const std::string_view rest = text.substr(from);
    std::size_t length = text::utf8_prefix_length(rest, std::max<std::size_t>(limit, 1));
    // A limit below one character: take the whole character.
    if (length == 0 && !rest.empty()) length = text::decode_utf8(rest).length;
    return from + length;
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
