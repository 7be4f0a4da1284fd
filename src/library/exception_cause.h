#pragma once

#include <string>

namespace qm::library {

// The cause of the exception being handled, as the page is told it: the
// system's text for a std::system_error of the system's codes ("... (os error
// N)"), "out of memory" when memory ran out, what() of any other
// std::exception, "unknown error" for anything else. Call it only inside a
// catch block; it never throws.
std::string current_exception_cause() noexcept;

}  // namespace qm::library
