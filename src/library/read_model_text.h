#pragma once

#include "library/command_outcome.h"

#include <string>
#include <string_view>

namespace qm::library {

// The whole file at `path` as UTF-8 text, exactly as stored (a byte-order
// mark stays); or "Could not read model: " with the system error text,
// "stream did not contain valid UTF-8" or "out of memory".
Outcome<std::string> read_model_text(std::string_view path);

}  // namespace qm::library
