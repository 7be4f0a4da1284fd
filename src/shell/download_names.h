#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::shell {

// A safe file name from the page's suggested name: the last path segment,
// never empty, "." or "..".
std::string safe_download_name(std::string_view suggested);

// "name.ext", else "name (1).ext", "name (2).ext", ... : the first one in
// `folder` that does not exist yet, created empty so that no other download
// can take it.
std::filesystem::path reserve_download_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace qm::shell
