#pragma once

#include <jsc/jsc.h>

#include <string>

namespace qm::shell {

// The text of `object`'s property `property`, or empty when it is no string.
std::string take_string(JSCValue* object, const char* property);

}  // namespace qm::shell
