#pragma once

#include "downloads/file_moves.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::downloads {

// A safe file name from the page's suggested name: the last path segment,
// never empty, "." or "..".
std::string safe_download_name(std::string_view suggested);

// The longest file name, in bytes, that the file system of `folder` takes
// (255 when it does not say).
std::size_t max_file_name_bytes(const std::filesystem::path& folder);

// Candidate `n` for a safe `name`: "name.ext" for 0, else "name (n).ext",
// at most `max_bytes` bytes long. A longer candidate loses the end of its stem
// (cut between UTF-8 characters) and keeps the number and the extension; an
// extension too long to keep goes with the rest. `max_bytes` is at least 16.
std::string numbered_download_name(std::string_view name, unsigned n, std::size_t max_bytes);

// A download's place in the download folder. Its bytes are written under an
// unfinished name, which is only renamed to the final name once the download
// is whole: a file under its final name is never cut short, whatever ends
// the program meanwhile. The unfinished name is the final candidate, a token
// of random characters and ".part" ("Fox.stl.k3Zq9T.part"): the web view
// replaces the reserved file, removing it and making it anew, and no other
// download, of this program or another, picks that name in between.
struct DownloadReservation {
    std::filesystem::path folder;
    std::string name;           // the safe name the candidates are made of
    std::size_t max_bytes = 0;  // the longest final name, so that its unfinished name fits too
    unsigned number = 0;        // the candidate taken
    std::string token;          // what the unfinished name holds between the candidate and ".part"

    std::filesystem::path final_path() const;
    std::filesystem::path unfinished_path() const;
};

inline constexpr std::string_view kUnfinishedSuffix = ".part";

// Reserves the first candidate of `name` in `folder` whose final name is
// free: its unfinished file is created empty under a name of its own, and
// nothing is made under the final name. Several downloads may take one
// candidate; the first one whole gets its final name, the others the next
// ones free (`finish_download`). `max_bytes` is the file system's longest
// name; names are looked up through `moves`. Throws, with the cause, when a
// final name cannot be looked up or the unfinished file cannot be created.
DownloadReservation reserve_download(const std::filesystem::path& folder, std::string_view name);
DownloadReservation reserve_download(const std::filesystem::path& folder, std::string_view name,
                                     std::size_t max_bytes, const FileMoves& moves = system_file_moves());

// A whole download under its final name.
struct FinishedDownload {
    std::filesystem::path path;
    // Set when the file took its final name as a second link and its
    // unfinished name could not be removed: which name stays, and why.
    std::optional<std::string> left_behind;
};

// Gives the whole download its final name: renames the unfinished file to
// it, or, when a file appeared there meanwhile, which is never replaced, to
// the next free candidate (`move_without_replacing`, through `moves`).
// Throws, with the cause, when the file cannot be renamed; the unfinished
// file is then left as it is, and the cause says so.
FinishedDownload finish_download(DownloadReservation& reservation, const FileMoves& moves = system_file_moves());

// Why `folder` cannot take a file of `bytes` bytes now ("No space left on
// device", a quota, a read-only file system), found by reserving that much in
// a scratch file that is removed again; nothing when it can.
std::optional<std::string> space_problem(const std::filesystem::path& folder, std::uintmax_t bytes);

}  // namespace qm::downloads
