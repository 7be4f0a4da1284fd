#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::bridge {

// Appends `text` (valid UTF-8) as a JSON string: only the quotation mark, the
// backslash and U+0000..U+001F are escaped (\b \t \n \f \r, else \u00xx in
// lower case); every other character is copied as it is.
void append_json_string(std::string& out, std::string_view text);

// Appends the JSON text `json` (valid UTF-8) with every character beyond
// ASCII written as a \u escape (two, a surrogate pair, beyond U+FFFF), so
// that the text is ASCII and parses to the same value; a byte that does not
// belong to a well-formed sequence is written as \ufffd. Gives whether
// anything was escaped; when not, `out` is left alone.
bool append_ascii_json(std::string& out, std::string_view json);

// Appends the plain decimal digits of `value`.
void append_json_unsigned(std::string& out, std::uint64_t value);

}  // namespace qm::bridge
