#pragma once

#include <optional>
#include <string>
#include <utility>

namespace qm::library {

// What a library command gives: its value, or the error text that the page's
// call is rejected with.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::string error;

    static Outcome success(T value) { return {std::move(value), {}}; }
    static Outcome failure(std::string error) { return {std::nullopt, std::move(error)}; }
    bool ok() const { return value.has_value(); }
};

}  // namespace qm::library
