#pragma once

#include <filesystem>

namespace qm::downloads {

// Makes the download folder `folder` and the folders above it that are
// missing. Throws, with the cause and the folder's path, when it cannot be
// made: a link to nothing at the folder or above it is named, with where it
// points, rather than reported as a name that exists.
void make_download_folder(const std::filesystem::path& folder);

}  // namespace qm::downloads
