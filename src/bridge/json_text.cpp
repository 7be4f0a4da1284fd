#include "bridge/json_text.h"

#include "text/utf8.h"

#include <array>
#include <charconv>
#include <cstring>

namespace qm::bridge {
namespace {

// For each byte: 0 when it is copied, else the letter of its short escape,
// or 'u' for the \u00xx form.
constexpr std::array<char, 256> make_escapes() {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}
constexpr std::array<char, 256> kEscapes = make_escapes();

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Whether any of the eight bytes of `word` is below 0x20, a quotation mark or a backslash.
constexpr bool needs_escape(std::uint64_t word) {
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    const std::uint64_t is_quote = (quote - kOnes) & ~quote;
    const std::uint64_t is_backslash = (backslash - kOnes) & ~backslash;
    return ((below_space | is_quote | is_backslash) & kHighs) != 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        // Eight plain bytes at a time; a word that may hold one to escape is looked at byte by byte.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (needs_escape(word)) break;
            p += 8;
        }
        if (p == end) break;
        const char escape = kEscapes[static_cast<unsigned char>(*p)];
        if (escape == 0) continue;
        out.append(run, p);
        if (escape == 'u') {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(*p);
            const char code[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
            out.append(code, sizeof code);
        } else {
            const char code[2] = {'\\', escape};
            out.append(code, sizeof code);
        }
        run = p + 1;
    }
    out.append(run, end);
    out.push_back('"');
}

namespace {

// The index of the first byte at or after `from` that is beyond ASCII, or the text's size.
std::size_t first_beyond_ascii(std::string_view text, std::size_t from) {
    std::size_t i = from;
    for (; text.size() - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & kHighs) break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

void append_unit_escape(std::string& out, std::uint32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char code[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15], kHex[unit & 15]};
    out.append(code, sizeof code);
}

}  // namespace

bool append_ascii_json(std::string& out, std::string_view json) {
    std::size_t at = first_beyond_ascii(json, 0);
    if (at == json.size()) return false;
    out.reserve(out.size() + json.size() + json.size() / 4);
    std::size_t run = 0;
    while (at < json.size()) {
        out.append(json.data() + run, at - run);
        // Each byte of an ill-formed sequence is one \ufffd of its own.
        const text::Utf8Character c = text::decode_utf8(json.substr(at));
        const std::uint32_t code = c.code;
        const std::size_t length = c.well_formed ? c.length : 1;
        if (code < 0x10000) {
            append_unit_escape(out, code);
        } else {
            append_unit_escape(out, 0xD800 + ((code - 0x10000) >> 10));
            append_unit_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        run = at + length;
        at = first_beyond_ascii(json, run);
    }
    out.append(json.data() + run, json.size() - run);
    return true;
}

void append_json_unsigned(std::string& out, std::uint64_t value) {
    char digits[20];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace qm::bridge
