#pragma once

#include "text/utf8.h"

#include <string>

namespace qm::library {

// folder_walk.cpp still takes the UTF-8 check from here.
using text::is_valid_utf8;

// The C library's message for `code` without trailing white space, then
// " (os error N)": how the host describes a failed system call.
std::string system_error_text(int code);

}  // namespace qm::library
