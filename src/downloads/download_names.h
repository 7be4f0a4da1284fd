#pragma once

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

// The first candidate of `name` that does not exist in `folder` yet, created
// empty so that no other download can take it. Throws, with the cause, when
// a candidate cannot be created for any other reason.
std::filesystem::path reserve_download_path(const std::filesystem::path& folder, std::string_view name);
std::filesystem::path reserve_download_path(const std::filesystem::path& folder, std::string_view name,
                                            std::size_t max_bytes);

// Why `folder` cannot take a file of `bytes` bytes now ("No space left on
// device", a quota, a read-only file system), found by reserving that much in
// a scratch file that is removed again; nothing when it can.
std::optional<std::string> space_problem(const std::filesystem::path& folder, std::uintmax_t bytes);

}  // namespace qm::downloads
