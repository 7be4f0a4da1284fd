/*
 * Picks, reserves and finishes download file names. safe_download_name cleans the name, and the
 * names are numbered to fit the file system's limit. reserve_download takes the first candidate
 * whose final name is free and creates its unfinished file under a random token. finish_download
 * later renames that file to the first free candidate and updates the reservation's number.
 * space_problem separately tests whether a folder can take a given size.
 */
#include "downloads/download_names.h"

#include "text/utf8.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qm::downloads {
namespace {

// Longer "extensions" are no file type worth keeping ("a.very long sentence").
constexpr std::size_t kKeptExtensionBytes = 16;
// Room for a kept extension, the largest number and a few characters of the stem.
constexpr std::size_t kMinNameBytes = 40;
constexpr std::size_t kDefaultNameBytes = 255;
// Where the token of an unfinished name goes, as mkostemps takes it.
constexpr std::string_view kTokenTemplate = "XXXXXX";

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    // Both separators count, so "a/b\c.txt" gives "c.txt".
    auto slash = suggested.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
    std::erase(name, '\0');
    if (name.empty() || name == "." || name == "..") name = "download";
    return name;
}

std::size_t max_file_name_bytes(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameBytes;
}

std::string numbered_download_name(std::string_view name, unsigned n, std::size_t max_bytes) {
    max_bytes = std::max(max_bytes, kMinNameBytes);
    std::string_view stem = name;
    std::string_view extension;
    // Requiring dot > 0 keeps a leading-dot name such as ".profile" whole as the stem. The
    // extension, dot included, may be at most 16 bytes.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0 &&
                                          name.size() - dot <= kKeptExtensionBytes) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::string number = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
    // This cannot underflow: max_bytes is at least 40, the number is at most 13 bytes and the
    // extension at most 16. For example, "report.pdf" with n 2 and limit 40 gives room 32 and
    // "report (2).pdf".
    const std::size_t room = max_bytes - number.size() - extension.size();
    std::string candidate(stem.substr(0, text::utf8_prefix_length(stem, room)));
    candidate.append(number).append(extension);
    return candidate;
}

std::filesystem::path DownloadReservation::final_path() const {
    return folder / numbered_download_name(name, number, max_bytes);
}

std::filesystem::path DownloadReservation::unfinished_path() const {
    return folder / (numbered_download_name(name, number, max_bytes) + "." + token + std::string(kUnfinishedSuffix));
}

DownloadReservation reserve_download(const std::filesystem::path& folder, std::string_view name) {
    return reserve_download(folder, name, max_file_name_bytes(folder));
}

DownloadReservation reserve_download(const std::filesystem::path& folder, std::string_view name,
                                     std::size_t max_bytes, const FileMoves& moves) {
    // Twelve bytes are held back for the ".", the six token characters and ".part", so a limit of
    // 255 leaves 243 for the final name.
    DownloadReservation reservation{folder, std::string(name),
                                    max_bytes - kUnfinishedSuffix.size() - 1 - kTokenTemplate.size(), 0, {}};
    for (;; ++reservation.number) {
        const std::filesystem::path final_path = reservation.final_path();
        // Zero means the name is free; EEXIST moves on to the next number.
        if (const int error = name_free(final_path, moves); error == EEXIST) {
            continue;
        } else if (error != 0) {
            throw std::runtime_error("cannot look up " + final_path.string() + ": " + std::strerror(error));
        }
        // mkostemps puts random characters in place of the template's and
        // creates the file only if nothing has its name (O_EXCL).
        reservation.token = kTokenTemplate;
        std::string unfinished = reservation.unfinished_path().string();
        // The suffix length tells mkostemps that the six X's sit just before ".part", and it
        // rewrites them inside unfinished itself.
        const int fd = ::mkostemps(unfinished.data(), static_cast<int>(kUnfinishedSuffix.size()), O_CLOEXEC);
        if (fd < 0) {
            throw std::runtime_error("cannot create the unfinished file of " + final_path.string() + ": " +
                                     std::strerror(errno));
        }
        ::close(fd);
        // The random characters are read back from the rewritten path, just before the suffix.
        reservation.token = unfinished.substr(unfinished.size() - kUnfinishedSuffix.size() - kTokenTemplate.size(),
                                              kTokenTemplate.size());
        return reservation;
    }
}

FinishedDownload finish_download(DownloadReservation& reservation, const FileMoves& moves) {
    const std::filesystem::path unfinished = reservation.unfinished_path();
    // This is a copy, so the reservation's number changes only once a rename succeeds.
    DownloadReservation candidate = reservation;
    for (;; ++candidate.number) {
        const std::filesystem::path target = candidate.final_path();
        const MoveResult moved = move_without_replacing(unfinished, target, moves);
        if (moved.error == 0) {
            reservation.number = candidate.number;
            FinishedDownload finished{target, std::nullopt};
            if (moved.left_behind != 0)
                finished.left_behind = "the download is whole as " + target.string() + ", and its unfinished name " +
                                       unfinished.string() + " stays as a second name of it: cannot remove it: " +
                                       std::strerror(moved.left_behind);
            return finished;
        }
        if (moved.error == EEXIST) continue;
        std::string cause = "cannot rename " + unfinished.string() + " to " + target.string() + ": " + std::strerror(moved.error);
        // Whether the unfinished file still exists decides whether the message says where the data
        // stays.
        if (name_free(unfinished, moves) == EEXIST) cause += "; the whole download stays as " + unfinished.string();
        throw std::runtime_error(cause);
    }
}

std::optional<std::string> space_problem(const std::filesystem::path& folder, std::uintmax_t bytes) {
    std::string scratch = (folder / ".quillmoor-space-XXXXXX").string();
    const int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) return "cannot create a file in " + folder.string() + ": " + std::strerror(errno);
    // posix_fallocate returns its error number instead of setting errno. Zero bytes skip the
    // allocation, leaving only the file-creation test.
    const int error = bytes == 0 ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    ::close(fd);
    ::unlink(scratch.c_str());
    if (error == 0) return std::nullopt;
    return folder.string() + " has no room for " + std::to_string(bytes) + " bytes: " + std::strerror(error);
}

}  // namespace qm::downloads
