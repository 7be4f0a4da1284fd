#include "library/model_entry.h"

namespace qm::library {

nlohmann::ordered_json model_entries_json(const std::vector<ModelEntry>& entries) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        object["name"] = entry.name;
        object["path"] = entry.path;
        object["relative_path"] = entry.relative_path;
        object["size"] = entry.size;
        object["modified"] = entry.modified;
        array.push_back(std::move(object));
    }
    return array;
}

}  // namespace qm::library
