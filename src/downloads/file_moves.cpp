#include "downloads/file_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::downloads {
namespace {

int system_rename_no_replace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// What renameat2 gives where the file system or the kernel has no
// RENAME_NOREPLACE: FUSE mounts (sshfs among them) and NFS EINVAL, a kernel or
// a seccomp filter without the call ENOSYS, some file systems EOPNOTSUPP. A
// taken name gives EEXIST before the file system is asked.
bool no_rename_without_replacing(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// What link gives where the file system has no hard links: EPERM (FAT, and
// FUSE mounts whose file system has no link call, as sshfs on a server
// without its hard link extension), ENOSYS or EOPNOTSUPP (others that say so,
// SMB servers without them), EXDEV (a FUSE file system over several others,
// whose two names fall on different ones: in one folder it cannot mean two
// mounts).
bool no_links(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EXDEV; }

int system_look_up(const char* path) {
    struct stat status {};
    return ::lstat(path, &status);
}

}  // namespace

const FileMoves& system_file_moves() {
    static constexpr FileMoves moves{&system_rename_no_replace, &::link, &::rename, &::unlink, &system_look_up};
    return moves;
}

int name_free(const std::filesystem::path& path, const FileMoves& moves) {
    if (moves.look_up(path.c_str()) == 0) return EEXIST;
    const int error = errno;
    return error == ENOENT || error == ENOTDIR ? 0 : error;
}

MoveResult move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                  const FileMoves& moves) {
    if (moves.rename_no_replace(from.c_str(), to.c_str()) == 0) return {};
    if (const int error = errno; !no_rename_without_replacing(error)) return {error};
    if (moves.link(from.c_str(), to.c_str()) == 0) {
        // The file is whole under `to` either way.
        if (moves.unlink(from.c_str()) != 0 && errno != ENOENT) return {0, errno};
        return {};
    }
    if (const int error = errno; !no_links(error)) return {error};
    if (const int error = name_free(to, moves)) return {error};
    return {moves.rename(from.c_str(), to.c_str()) == 0 ? 0 : errno};
}

}  // namespace qm::downloads
