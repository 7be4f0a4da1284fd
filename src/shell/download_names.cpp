/*
 * Turns a page's suggested name into a plain file name and claims a free path for it in a folder
 * by creating that file, so the name returned already exists on disk.
 */
#include "shell/download_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qm::shell {

std::string safe_download_name(std::string_view suggested) {
    auto slash = suggested.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
    std::erase(name, '\0');
    if (name.empty() || name == "." || name == "..") name = "download";
    return name;
}

std::filesystem::path reserve_download_path(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path base(name);
    const std::string stem = base.stem().string();
    const std::string extension = base.extension().string();
    for (int n = 0;; ++n) {
        std::filesystem::path candidate =
            folder / (n == 0 ? std::string(name) : stem + " (" + std::to_string(n) + ")" + extension);
        // O_EXCL makes creation fail with EEXIST when the name is taken, so finding and claiming a
        // name is one step; with "a.txt" taken, n=1 tries "a (1).txt".
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            throw std::runtime_error("cannot create " + candidate.string() + ": " + std::strerror(errno));
    }
}

}  // namespace qm::shell
