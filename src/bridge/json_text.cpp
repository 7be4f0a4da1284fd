#include "bridge/json_text.h"

#include <array>
#include <charconv>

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

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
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

void append_json_unsigned(std::string& out, std::uint64_t value) {
    char digits[20];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace qm::bridge
