// A preload library for the tests (LD_PRELOAD): makes one folder behave as
// many network and FUSE mounts do, which rename only by replacing and have no
// hard links.
//
//   QM_MOVES_REFUSED_IN=FOLDER    renameat2 with flags onto a name in FOLDER
//                                 fails with EINVAL, link and linkat with EPERM
//   QM_RENAME_REFUSED_WHILE=PATH  while PATH exists, a plain rename of a
//                                 ".part" file to a name in FOLDER fails with
//                                 EACCES, as a last step that fails
//
// Each refusal is written to standard error as "refuse-moves: CALL TO: ERROR".
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The absolute form of `path` taken from `dirfd` when it is the working folder.
std::string absolute(int dirfd, const char* path) {
    if (path[0] == '/') return path;
    if (dirfd != AT_FDCWD) return {};
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : std::string();
}

bool in_refusing_folder(int dirfd, const char* path) {
    const char* folder = std::getenv("QM_MOVES_REFUSED_IN");
    if (!folder || !*folder || !path) return false;
    const std::string full = absolute(dirfd, path);
    const std::size_t length = std::strlen(folder);
    return full.size() > length && full.compare(0, length, folder) == 0 && full[length] == '/';
}

bool renames_refused(const char* from) {
    const char* marker = std::getenv("QM_RENAME_REFUSED_WHILE");
    struct stat status {};
    const std::size_t length = from ? std::strlen(from) : 0;
    return marker && *marker && length > 5 && std::strcmp(from + length - 5, ".part") == 0 &&
           ::stat(marker, &status) == 0;
}

int refuse(const char* call, const char* to, int error) {
    const std::string line = std::string("refuse-moves: ") + call + " " + to + ": " + std::strerror(error) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
    errno = error;
    return -1;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags) {
    if (flags != 0 && in_refusing_folder(newdirfd, newpath)) return refuse("renameat2", newpath, EINVAL);
    if (flags == 0 && in_refusing_folder(newdirfd, newpath) && renames_refused(oldpath))
        return refuse("renameat2", newpath, EACCES);
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    if (in_refusing_folder(newdirfd, newpath) && renames_refused(oldpath)) return refuse("renameat", newpath, EACCES);
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(olddirfd, oldpath, newdirfd, newpath);
}

int rename(const char* oldpath, const char* newpath) {
    if (in_refusing_folder(AT_FDCWD, newpath) && renames_refused(oldpath)) return refuse("rename", newpath, EACCES);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(oldpath, newpath);
}

int link(const char* oldpath, const char* newpath) {
    if (in_refusing_folder(AT_FDCWD, newpath)) return refuse("link", newpath, EPERM);
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return real(oldpath, newpath);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    if (in_refusing_folder(newdirfd, newpath)) return refuse("linkat", newpath, EPERM);
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

}  // extern "C"
