#pragma once

#include <string>
#include <string_view>

namespace qm::library {

// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// The C library's message for `code` without trailing white space, then
// " (os error N)": how the host describes a failed system call.
std::string system_error_text(int code);

}  // namespace qm::library
