#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::text {

// U+FFFD, the character that stands for bytes that are no UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlong forms,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The character at the start of `bytes` (which is not empty). A well-formed
// sequence gives its code point and length; an ill-formed one gives U+FFFD
// and the length of its maximal subpart: the longest prefix that could still
// begin a well-formed sequence, at least one byte.
struct Utf8Character {
    char32_t code;
    std::size_t length;
    bool well_formed;
};
Utf8Character decode_utf8(std::string_view bytes);

// `bytes` with each maximal subpart of an ill-formed sequence replaced by one
// U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// The length of the longest prefix of `text` of at most `max_bytes` bytes
// that does not end inside a character: a cut that falls on a continuation
// byte goes back to the lead byte (0xC0 and up) at most three bytes before
// it. Continuation bytes without such a lead are no UTF-8 and are cut where
// `max_bytes` falls.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes);

}  // namespace qm::text
