// A preload library for the tests (LD_PRELOAD): gives one folder the faults of
// many network and FUSE mounts, in every process of the program (the web
// view's too, which inherit it).
//
//   QM_MOVES_REFUSED_IN=FOLDER    renameat2 with flags onto a name in FOLDER
//                                 fails with EINVAL, link and linkat with EPERM:
//                                 the folder renames only by replacing and has
//                                 no hard links
//   QM_RENAME_REFUSED_WHILE=PATH  while PATH exists, a plain rename of a
//                                 ".part" file to a name in FOLDER fails with
//                                 EACCES, as a last step that fails
//   QM_NO_REPLACE_REFUSED_IN=FOLDER  renameat2 with flags onto a name in
//                                 FOLDER fails with EINVAL; links work
//   QM_UNLINK_REFUSED_IN=FOLDER   unlink of a ".part" file in FOLDER fails
//                                 with EACCES (remove, which the web view
//                                 calls, still works)
//   QM_REMOVALS_SLOW_IN=FOLDER    unlink and unlinkat of a name in FOLDER take
//   QM_REMOVAL_MS=N               N ms, the name going halfway, as a server
//                                 removes it while the call waits for the answer
//   QM_WRITES_HELD_IN=FOLDER      the first write to a ".part" file opened in
//   QM_WRITES_HELD_WHILE=PATH     FOLDER waits while PATH exists
//
// Each refusal is written to standard error as "file-faults: CALL TO: ERROR",
// each slow removal as "file-faults: removed PATH" once the name has gone, and
// each held write as "file-faults: write held PATH" when it starts to wait.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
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

// Whether `path` names something directly in the folder of the variable `folder_variable`.
bool in_folder(const char* folder_variable, int dirfd, const char* path) {
    const char* folder = std::getenv(folder_variable);
    if (!folder || !*folder || !path) return false;
    const std::string full = absolute(dirfd, path);
    const std::size_t length = std::strlen(folder);
    return full.size() > length && full.compare(0, length, folder) == 0 && full[length] == '/' &&
           full.find('/', length + 1) == std::string::npos;
}

bool unfinished(const char* path) {
    const std::size_t length = path ? std::strlen(path) : 0;
    return length > 5 && std::strcmp(path + length - 5, ".part") == 0;
}

bool exists(const char* variable) {
    const char* path = std::getenv(variable);
    struct stat status {};
    return path && *path && ::stat(path, &status) == 0;
}

void say(const std::string& text) {
    const std::string line = "file-faults: " + text + "\n";
    [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
}

int refuse(const char* call, const char* to, int error) {
    say(std::string(call) + " " + to + ": " + std::strerror(error));
    errno = error;
    return -1;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// ---- slow removals -----------------------------------------------------------

bool slow_removal(int dirfd, const char* path) { return in_folder("QM_REMOVALS_SLOW_IN", dirfd, path); }

void wait_half_a_removal() {
    const char* ms = std::getenv("QM_REMOVAL_MS");
    ::usleep(static_cast<useconds_t>(ms ? std::strtoul(ms, nullptr, 10) : 0) * 500);
}

// ---- held writes -------------------------------------------------------------

// The descriptors of unfinished files in the folder that have not been written yet.
constexpr int kFollowed = 4096;
std::atomic<bool> unwritten[kFollowed];

void follow(int fd, int dirfd, const char* path, int flags) {
    if (fd < 0 || fd >= kFollowed) return;
    unwritten[fd] = (flags & O_ACCMODE) != O_RDONLY && unfinished(path) && in_folder("QM_WRITES_HELD_IN", dirfd, path);
}

void hold_first_write(int fd) {
    if (fd < 0 || fd >= kFollowed || !unwritten[fd].exchange(false)) return;
    if (!exists("QM_WRITES_HELD_WHILE")) return;
    char path[4096] = "?";
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1); length > 0) path[length] = '\0';
    say(std::string("write held ") + path);
    while (exists("QM_WRITES_HELD_WHILE")) ::usleep(10'000);
}

mode_t mode_of(int flags, va_list& args) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0; }

}  // namespace

extern "C" {

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags) {
    if (flags != 0 && (in_folder("QM_MOVES_REFUSED_IN", newdirfd, newpath) ||
                       in_folder("QM_NO_REPLACE_REFUSED_IN", newdirfd, newpath)))
        return refuse("renameat2", newpath, EINVAL);
    if (flags == 0 && in_folder("QM_MOVES_REFUSED_IN", newdirfd, newpath) && unfinished(oldpath) &&
        exists("QM_RENAME_REFUSED_WHILE"))
        return refuse("renameat2", newpath, EACCES);
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    if (in_folder("QM_MOVES_REFUSED_IN", newdirfd, newpath) && unfinished(oldpath) && exists("QM_RENAME_REFUSED_WHILE"))
        return refuse("renameat", newpath, EACCES);
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(olddirfd, oldpath, newdirfd, newpath);
}

int rename(const char* oldpath, const char* newpath) {
    if (in_folder("QM_MOVES_REFUSED_IN", AT_FDCWD, newpath) && unfinished(oldpath) && exists("QM_RENAME_REFUSED_WHILE"))
        return refuse("rename", newpath, EACCES);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(oldpath, newpath);
}

int link(const char* oldpath, const char* newpath) {
    if (in_folder("QM_MOVES_REFUSED_IN", AT_FDCWD, newpath)) return refuse("link", newpath, EPERM);
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return real(oldpath, newpath);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    if (in_folder("QM_MOVES_REFUSED_IN", newdirfd, newpath)) return refuse("linkat", newpath, EPERM);
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

// remove too: std::filesystem::remove calls it, and the C library's remove
// does not call unlink through its own entry.
int unlinkat(int dirfd, const char* path, int flags) {
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    if (!slow_removal(dirfd, path)) return real(dirfd, path, flags);
    wait_half_a_removal();
    const int result = real(dirfd, path, flags);
    const int error = errno;
    if (result == 0) say(std::string("removed ") + absolute(dirfd, path));
    wait_half_a_removal();
    errno = error;
    return result;
}

int unlink(const char* path) {
    if (unfinished(path) && in_folder("QM_UNLINK_REFUSED_IN", AT_FDCWD, path)) return refuse("unlink", path, EACCES);
    return unlinkat(AT_FDCWD, path, 0);
}

int remove(const char* path) {
    static const auto real = next<int (*)(const char*)>("remove");
    if (!slow_removal(AT_FDCWD, path)) return real(path);
    const int result = unlinkat(AT_FDCWD, path, 0);
    return result == 0 || errno != EISDIR ? result : real(path);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    const int fd = real(dirfd, path, flags, mode);
    follow(fd, dirfd, path, flags);
    return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return openat(dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return openat(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return openat(AT_FDCWD, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    hold_first_write(fd);
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

int close(int fd) {
    if (fd >= 0 && fd < kFollowed) unwritten[fd] = false;
    static const auto real = next<int (*)(int)>("close");
    return real(fd);
}

}  // extern "C"
