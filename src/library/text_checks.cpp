#include "library/text_checks.h"

#include <cstring>

namespace qm::library {

std::string system_error_text(int code) {
    char buffer[256];
    // The GNU variant returns the message, which may or may not live in buffer.
    std::string message = strerror_r(code, buffer, sizeof buffer);
    while (!message.empty() && std::strchr(" \t\r\n\v\f", message.back()) != nullptr) message.pop_back();
    return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace qm::library
