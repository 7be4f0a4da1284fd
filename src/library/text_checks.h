#pragma once

#include <string>

namespace qm::library {

// The C library's message for `code` without trailing white space, then
// " (os error N)": how the host describes a failed system call.
std::string system_error_text(int code);

}  // namespace qm::library
