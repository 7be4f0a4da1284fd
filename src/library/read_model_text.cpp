#include "library/read_model_text.h"

#include "library/text_checks.h"
#include "text/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace qm::library {
namespace {

Outcome<std::string> failure(std::string_view description) {
    return Outcome<std::string>::failure(std::string(kModelFailure).append(description));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads to the end of `fd` into `text`; gives 0 or the failing call's errno.
int read_all(int fd, std::string& text) {
    struct stat st;
    std::size_t capacity = 64 * 1024;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        capacity = static_cast<std::size_t>(st.st_size) + 1;  // +1 sees the end in one more read
    text.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) text.resize(text.size() * 2);
        const ssize_t got = read(fd, text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    text.resize(used);
    return 0;
}

}  // namespace

Outcome<std::string> read_model_text(std::string_view path) {
    // A path with a NUL byte cannot name a file; the system would see a shorter one.
    if (path.find('\0') != std::string_view::npos) return failure(system_error_text(EINVAL));
    // Non-blocking open so that a named pipe without a writer cannot hold the
    // main thread; reads then block as usual.
    FileDescriptor file(open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return failure(system_error_text(errno));
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags >= 0) fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    std::string text;
    try {
        if (const int error = read_all(file.get(), text); error != 0) return failure(system_error_text(error));
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    } catch (const std::length_error&) {
        return failure("out of memory");
    }
    if (!text::is_valid_utf8(text)) return failure("stream did not contain valid UTF-8");
    return Outcome<std::string>::success(std::move(text));
}

}  // namespace qm::library
