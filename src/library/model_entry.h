#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::library {

// One QM3D file found by scan_models. The texts are valid UTF-8.
struct ModelEntry {
    std::string name;
    std::string path;
    std::string relative_path;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // whole seconds since 1970-01-01 UTC, 0 before

    bool operator==(const ModelEntry&) const = default;
};

// The JSON array of the entries, each an object with exactly the record's
// keys in declaration order. Written compactly with dump(-1, ' ', false), it
// escapes only the quote, the backslash and control characters and keeps
// every other character as UTF-8.
nlohmann::ordered_json model_entries_json(const std::vector<ModelEntry>& entries);

}  // namespace qm::library
