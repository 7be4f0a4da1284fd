/*
 * Writes file records as compact JSON and expands that form back into objects. The writer opens
 * the rows array when it is constructed. Each add writes one record, either as four flat values or
 * as a whole object, and records each new folder once in a side string. finish must come last: it
 * appends the folders and the prefix and closes the object. expand_file_list reads the form back,
 * where a string in the rows starts a four-value record and anything else is a whole one.
 */
#include "bridge/file_list.h"

#include "bridge/json_text.h"

namespace qm::bridge {
namespace {

using namespace std::string_view_literals;

// The folder part of `relative` when it ends in `name` after a "/" or alone.
std::optional<std::string_view> folder_of(std::string_view relative, std::string_view name) {
    // For example, relative "a/b.txt" with name "b.txt" gives "a/", and "b.txt" alone gives "".
    // "ab.txt" leaves "a", which is rejected below because it does not end in "/".
    if (!relative.ends_with(name)) return std::nullopt;
    const std::string_view folder = relative.substr(0, relative.size() - name.size());
    if (!folder.empty() && folder.back() != '/') return std::nullopt;
    return folder;
}

// The record's JSON object: its keys in the list's order, no whitespace.
void append_file_record(std::string& out, const FileListWriter::Record& record) {
    out += R"({"name":)"sv;
    append_json_string(out, record.name);
    out += R"(,"path":)"sv;
    append_json_string(out, record.path);
    out += R"(,"relative_path":)"sv;
    append_json_string(out, record.relative_path);
    out += R"(,"size":)"sv;
    append_json_unsigned(out, record.size);
    out += R"(,"modified":)"sv;
    append_json_unsigned(out, record.modified);
    out += '}';
}

}  // namespace

FileListWriter::FileListWriter(std::string& out) : out_(out) { out_ += R"({"rows":[)"sv; }

void FileListWriter::add(const Record& record) {
    if (!first_row_) out_ += ',';
    first_row_ = false;
    const bool ends_in_relative = record.path.ends_with(record.relative_path);
    const std::string_view prefix = record.path.substr(0, record.path.size() - (ends_in_relative ? record.relative_path.size() : 0));
    // Only the first record whose path ends in its relative path fixes the prefix. A later record
    // with a different prefix is written whole.
    if (ends_in_relative && !prefix_known_) {
        prefix_.assign(prefix);
        prefix_known_ = true;
    }
    const auto folder = folder_of(record.relative_path, record.name);
    if (!ends_in_relative || prefix != prefix_ || !folder) return append_file_record(out_, record);

    // The keys are views into the record's text, which is why records must outlive the writer. A
    // new folder gets the current count as its index, so "a/", "b/", "a/" get 0, 1, 0.
    const auto [at, added] = folder_index_.try_emplace(*folder, folder_count_);
    if (added) {
        if (folder_count_++ > 0) folders_ += ',';
        append_json_string(folders_, *folder);
    }
    append_json_string(out_, record.name);
    out_ += ',';
    append_json_unsigned(out_, at->second);
    out_ += ',';
    append_json_unsigned(out_, record.size);
    out_ += ',';
    append_json_unsigned(out_, record.modified);
}

void FileListWriter::finish() {
    out_ += R"(],"folders":[)"sv;
    out_ += folders_;
    out_ += R"(],"prefix":)"sv;
    append_json_string(out_, prefix_);
    out_ += '}';
}

std::size_t FileListWriter::size_hint(std::size_t count, std::size_t name_bytes, std::size_t folder_bytes) {
    // Per row: the name's quotes, three commas between the values and one after, and the numbers.
    return 48 + name_bytes + folder_bytes + count * (6 + 16);
}

nlohmann::ordered_json expand_file_list(const nlohmann::ordered_json& files) {
    const auto& rows = files.at("rows");
    const auto& folders = files.at("folders");
    const std::string prefix = files.at("prefix").get<std::string>();
    auto list = nlohmann::ordered_json::array();
    // A name row needs three more values after it. at throws when they are missing or when the
    // folder index is out of range.
    for (std::size_t i = 0; i < rows.size();) {
        if (!rows[i].is_string()) {
            list.push_back(rows[i++]);
            continue;
        }
        const std::string name = rows[i].get<std::string>();
        const std::string relative = folders.at(rows.at(i + 1).get<std::size_t>()).get<std::string>() + name;
        list.push_back({{"name", name}, {"path", prefix + relative}, {"relative_path", relative},
                        {"size", rows.at(i + 2)}, {"modified", rows.at(i + 3)}});
        i += 4;
    }
    return list;
}

}  // namespace qm::bridge
