#pragma once

#include "library/command_outcome.h"

#include <string>
#include <string_view>

namespace qm::library {

// What each error text of read_model_text begins with.
inline constexpr std::string_view kModelFailure = "Could not read model: ";

// The whole file at `path` as UTF-8 text, exactly as stored (a byte-order
// mark stays); or "Could not read model: " with the system error text,
// "stream did not contain valid UTF-8" or "out of memory".
Outcome<std::string> read_model_text(std::string_view path);

}  // namespace qm::library
