#include "library/model_entry.h"

#include "bridge/file_list.h"

#include <string_view>

namespace qm::library {
namespace {

// {"name":"","path":"","relative_path":"","size":,"modified":}
constexpr std::size_t kObjectFrame = 58;
constexpr std::size_t kDigitsGuess = 14;

}  // namespace

void serialize_model_entry(const ModelEntry& entry, std::string& out) {
    bridge::append_file_record(out, {entry.name, entry.path, entry.relative_path, entry.size, entry.modified});
}

void serialize_model_entries(const std::vector<ModelEntry>& entries, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ',';
        serialize_model_entry(entries[i], out);
    }
    out += ']';
}

std::size_t model_entries_json_size(const std::vector<ModelEntry>& entries) {
    std::size_t size = 2;
    for (const auto& e : entries)
        size += kObjectFrame + 1 + kDigitsGuess + e.name.size() + e.path.size() + e.relative_path.size();
    return size;
}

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
    std::string out;
    out.reserve(model_entries_json_size(entries));
    serialize_model_entries(entries, out);
    return out;
}

}  // namespace qm::library
