/*
 * Creates the download folder together with its parents. On failure it walks from the folder up
 * toward the root looking for a dangling symbolic link, which it names along with its target. If
 * none is found, it throws the file system error.
 */
#include "downloads/download_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qm::downloads {
namespace {

namespace fs = std::filesystem;

// Whether `path` is a symbolic link that leads to nothing.
bool dangling_link(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    // lstat sees the link itself, while stat follows it. Only a missing target (ENOENT) counts
    // here; other errors, such as denied access, do not.
    return ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

std::string link_target(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? "(unreadable: " + error.message() + ")" : target.string();
}

}  // namespace

void make_download_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error) return;
    // mkdir says only that the name exists.
    for (fs::path at = folder; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        if (!dangling_link(at)) continue;
        const std::string link = at.string() + " is a link to nothing (it points to " + link_target(at) + ")";
        // When the folder itself is the link, it gets a shorter message.
        if (at == folder) throw std::runtime_error("the download folder " + link);
        throw std::runtime_error("the download folder " + folder.string() + " cannot be made: " + link);
    }
    throw std::runtime_error(fs::filesystem_error("cannot create directories", folder, error).what());
}

}  // namespace qm::downloads
