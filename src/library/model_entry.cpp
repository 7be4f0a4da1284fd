#include "library/model_entry.h"

#include "bridge/file_list.h"

#include <nlohmann/json.hpp>

namespace qm::library {

void serialize_model_list(const std::vector<ModelEntry>& entries, std::string& out) {
    bridge::FileListWriter writer(out);
    for (const auto& e : entries) writer.add({e.name, e.path, e.relative_path, e.size, e.modified});
    writer.finish();
}

std::size_t model_list_size(const std::vector<ModelEntry>& entries) {
    // Folders are shared: a tenth of the relative paths is a fair guess at their sum.
    std::size_t names = 0, folders = 0;
    for (const auto& e : entries) {
        names += e.name.size();
        folders += e.relative_path.size() / 10;
    }
    return bridge::FileListWriter::size_hint(entries.size(), names, folders);
}

std::string model_entries_json(const std::vector<ModelEntry>& entries) {
    std::string list;
    serialize_model_list(entries, list);
    return bridge::expand_file_list(nlohmann::ordered_json::parse(list)).dump();
}

}  // namespace qm::library
