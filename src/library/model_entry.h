#pragma once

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

// Appends the entries as the compact file list that the page script expands
// to the same array (bridge/file_list.h).
void serialize_model_list(const std::vector<ModelEntry>& entries, std::string& out);

// About the length serialize_model_list writes.
std::size_t model_list_size(const std::vector<ModelEntry>& entries);

// The JSON array that the page receives for the entries, as one compact
// text: the file list expanded as the page script expands it (for checks).
std::string model_entries_json(const std::vector<ModelEntry>& entries);

}  // namespace qm::library
