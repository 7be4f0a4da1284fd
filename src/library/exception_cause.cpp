#include "library/exception_cause.h"

#include "library/text_checks.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

namespace qm::library {
namespace {

// Both fit the string's own buffer: they are made without memory.
constexpr const char* kOutOfMemory = "out of memory";
constexpr const char* kUnknown = "unknown error";

std::string cause_of(const std::exception_ptr& failure) {
    if (!failure) return kUnknown;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::length_error&) {  // a container beyond its largest size
        return kOutOfMemory;
    } catch (const std::system_error& e) {
        const std::error_category& category = e.code().category();
        if (category == std::system_category() || category == std::generic_category())
            return system_error_text(e.code().value());
        return e.what();
    } catch (const std::exception& e) {
        const std::string what = e.what();
        return what.empty() ? kUnknown : what;
    } catch (...) {
        return kUnknown;
    }
}

}  // namespace

std::string current_exception_cause() noexcept {
    try {
        return cause_of(std::current_exception());
    } catch (...) {  // the text could not be made
        return kOutOfMemory;
    }
}

}  // namespace qm::library
