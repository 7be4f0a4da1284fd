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

// Appends the entry's JSON object to `out`: exactly the record's keys in
// declaration order, no whitespace, only the quote, the backslash and
// control characters escaped, every other character as UTF-8.
void serialize_model_entry(const ModelEntry& entry, std::string& out);

// Appends the JSON array of the entries' objects.
void serialize_model_entries(const std::vector<ModelEntry>& entries, std::string& out);

// The length that serialize_model_entries will about write (exact when no
// character needs escaping), to reserve the reply text at once.
std::size_t model_entries_json_size(const std::vector<ModelEntry>& entries);

// Appends the entries as the compact file list that the page script expands
// to the same array (bridge/file_list.h).
void serialize_model_list(const std::vector<ModelEntry>& entries, std::string& out);

// About the length serialize_model_list writes.
std::size_t model_list_size(const std::vector<ModelEntry>& entries);

// The JSON array of the entries as one text.
std::string model_entries_json(const std::vector<ModelEntry>& entries);

}  // namespace qm::library
