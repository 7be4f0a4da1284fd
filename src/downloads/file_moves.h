#pragma once

#include <filesystem>

namespace qm::downloads {

// The calls that look a name up and give a file another name, each 0 or -1
// with `errno` set, as the system's are. Tests put failing ones in their place.
struct FileMoves {
    int (*rename_no_replace)(const char* from, const char* to);  // renameat2 with RENAME_NOREPLACE
    int (*link)(const char* from, const char* to);
    int (*rename)(const char* from, const char* to);  // replaces what is at `to`
    int (*unlink)(const char* path);
    int (*look_up)(const char* path);  // lstat: 0 when anything, a dangling link too, has the name
};

// The system's calls.
const FileMoves& system_file_moves();

// Whether a new file may take the name `path`: 0 when nothing has it (the
// look-up says ENOENT, or ENOTDIR for a folder on the way that is none),
// EEXIST when something has it, else the error that kept the look-up from
// telling (EIO, ESTALE or ETIMEDOUT on a network mount, EACCES), under which
// the name may well be taken.
int name_free(const std::filesystem::path& path, const FileMoves& moves = system_file_moves());

// How a move ended.
struct MoveResult {
    int error = 0;  // 0 when the file has the name `to`; EEXIST when something had it
    // Set when the file took `to` as a second link and its first name, `from`,
    // could not be removed: the error of the removal.
    int left_behind = 0;
};

// Renames `from` to `to` unless something has that name. A file system that
// cannot rename without replacing (many network and FUSE mounts) gets a
// second link, which fails on a taken name, and loses the first. One without
// hard links either gets a plain rename to `to`, checked free just before,
// and not tried when the check cannot tell: a file that another program makes
// under `to` between the two would be replaced. Reserving `to` first
// (O_CREAT | O_EXCL) and renaming over the reservation would leave an empty
// file under the final name should the program die in between, and fails
// where a rename cannot replace (SFTP servers without POSIX renames).
MoveResult move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                  const FileMoves& moves = system_file_moves());

}  // namespace qm::downloads
