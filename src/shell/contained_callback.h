#pragma once

#include "library/exception_cause.h"

#include <glib.h>

#include <string>
#include <type_traits>
#include <utility>

namespace qm::shell {

// Runs the body of a GLib, GTK or WebKit callback so that no exception leaves
// it: one that reached the C frames around it would end the process. What
// `body` throws is handed, as its cause, to `settle`, which ends the
// callback's own request, download or answer with it and gives the
// callback's result. Should `settle` throw as well, the cause goes to the log
// under `what` and the result is the type's default.
template <typename Body, typename Settle>
auto contain_callback(const char* what, Body&& body, Settle&& settle) noexcept -> decltype(body()) {
    using Result = decltype(body());
    std::string cause;
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        cause = library::current_exception_cause();
    }
    try {
        return std::forward<Settle>(settle)(std::as_const(cause));
    } catch (...) {
        g_warning("%s failed and could not be ended: %s", what, cause.c_str());
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
}

}  // namespace qm::shell
