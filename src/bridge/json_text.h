#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::bridge {

// Appends `text` (valid UTF-8) as a JSON string: only the quotation mark, the
// backslash and U+0000..U+001F are escaped (\b \t \n \f \r, else \u00xx in
// lower case); every other character is copied as it is.
void append_json_string(std::string& out, std::string_view text);

// Appends the plain decimal digits of `value`.
void append_json_unsigned(std::string& out, std::uint64_t value);

}  // namespace qm::bridge
