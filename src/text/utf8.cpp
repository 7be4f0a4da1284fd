#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace qm::text {
namespace {

// What a lead byte allows: the sequence's length and the range of its second
// byte (later bytes are 0x80..0xBF). Length 0 for a byte that leads nothing.
struct Lead {
    std::size_t length;
    std::uint8_t low, high;
};

constexpr Lead lead_of(std::uint8_t b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};  // below: overlong
    if (b == 0xED) return {3, 0x80, 0x9F};  // above: surrogates
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};  // below: overlong
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};  // above: beyond U+10FFFF
    return {0, 0, 0};
}

// How many bytes of the sequence at `s` (`left` bytes, led by a byte of
// `lead`) are as that lead allows: `lead.length` for a whole sequence.
std::size_t matching_bytes(const std::uint8_t* s, std::size_t left, Lead lead) {
    if (lead.length == 0) return 0;
    std::size_t i = 1;
    for (; i < lead.length && i < left; ++i) {
        const std::uint8_t low = i == 1 ? lead.low : 0x80, high = i == 1 ? lead.high : 0xBF;
        if (s[i] < low || s[i] > high) break;
    }
    return i;
}

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs, eight bytes at a time.
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const Lead lead = lead_of(s[i]);
        if (lead.length == 0 || matching_bytes(s + i, n - i, lead) != lead.length) return false;
        i += lead.length;
    }
    return true;
}

Utf8Character decode_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const Lead lead = lead_of(s[0]);
    if (lead.length == 1) return {s[0], 1, true};
    const std::size_t matched = matching_bytes(s, bytes.size(), lead);
    if (matched == 0 || matched < lead.length) return {0xFFFD, matched == 0 ? 1 : matched, false};
    static constexpr std::uint8_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t code = s[0] & kLeadBits[lead.length];
    for (std::size_t k = 1; k < lead.length; ++k) code = (code << 6) | (s[k] & 0x3F);
    return {code, lead.length, true};
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Character c = decode_utf8(bytes);
        if (c.well_formed) out.append(bytes.substr(0, c.length));
        else out.append(kReplacementCharacter);
        bytes.remove_prefix(c.length);
    }
    return out;
}

std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text.size();
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    if (is_continuation(byte(max_bytes))) {
        for (std::size_t k = 1; k <= 3 && k <= max_bytes; ++k) {
            if (byte(max_bytes - k) >= 0xC0) return max_bytes - k;
            if (byte(max_bytes - k) < 0x80) break;
        }
    }
    return max_bytes;
}

}  // namespace qm::text
