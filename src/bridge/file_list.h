#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm::bridge {

// A list of file records {"name","path","relative_path","size","modified"}
// written compactly for the page script, which expands it back to the same
// array: {"rows":[...],"folders":[...],"prefix":P}. A record whose path is
// P + relative_path and whose relative_path is a folder ("" or ending in "/")
// + name is the row name, folder index, size, modified; any other record is
// its whole object in the rows. P is taken from the first record that has
// its relative_path at the end of its path.
class FileListWriter {
public:
    struct Record {
        std::string_view name;
        std::string_view path;
        std::string_view relative_path;
        std::uint64_t size;
        std::uint64_t modified;
    };

    // Appends to `out`; `out` and the texts of every record added outlive the writer.
    explicit FileListWriter(std::string& out);
    FileListWriter(const FileListWriter&) = delete;
    FileListWriter& operator=(const FileListWriter&) = delete;

    void add(const Record& record);
    // Closes the list; nothing may be added after.
    void finish();

    // The bytes a list of `count` records of these total text lengths takes
    // about, to reserve its text at once.
    static std::size_t size_hint(std::size_t count, std::size_t name_bytes, std::size_t folder_bytes);

private:
    std::string& out_;
    std::string prefix_;
    bool prefix_known_ = false;
    bool first_row_ = true;
    std::unordered_map<std::string_view, std::size_t> folder_index_;
    std::string folders_;  // the folders' JSON strings, comma separated, in index order
    std::size_t folder_count_ = 0;
};

// The array that `files` (a parsed file list) stands for.
nlohmann::ordered_json expand_file_list(const nlohmann::ordered_json& files);

}  // namespace qm::bridge
