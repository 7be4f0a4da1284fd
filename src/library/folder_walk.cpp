#include "library/folder_walk.h"

#include "assets/asset_protocol.h"
#include "library/text_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace qm::library {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
constexpr std::string_view kUnnamedModel = "model.qm3d";
constexpr std::size_t kListingBufferSize = 64 * 1024;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint64_t whole_seconds_since_1970(const struct stat& st) {
    return st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
}

enum class ItemKind : std::uint8_t { Folder, ModelFile };

// An item of a folder listing that the walk acts on; other items are dropped
// while the listing is read.
struct Item {
    std::size_t name_offset;  // into Frame::names, NUL-terminated there
    std::size_t name_size;
    ItemKind kind;
    std::uint64_t size;
    std::uint64_t modified;
};

// One folder on the way from the root to the folder being walked.
struct Frame {
    int fd = -1;  // held only while sub-folders remain to be opened
    std::size_t name_start = 0;  // the folder's own name within the path buffer
    std::size_t path_size = 0;   // the folder's path is the path buffer's first path_size bytes
    bool path_valid = true;      // the folder's path is valid UTF-8
    bool relative_valid = true;  // so is its part below the root
    std::string names;
    std::vector<Item> items;
    std::size_t next = 0;
    std::size_t folders_left = 0;
};

class FolderWalk {
public:
    FolderWalk(std::string_view root, std::vector<ModelEntry>& list, WalkLimits limits)
        : root_(root), list_(list), limits_(limits), buffer_(new char[kListingBufferSize]) {}

    ~FolderWalk() {
        for (auto& frame : stack_) release(frame);
    }

    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    std::optional<std::string> run() {
        if (root_.find('\0') != std::string::npos) return "Could not read folder: " + system_error_text(EINVAL);
        const int root_fd = open(root_.c_str(), kFolderOpenFlags);
        if (root_fd < 0) return "Could not read folder: " + system_error_text(errno);

        path_ = root_;
        Frame root;
        root.path_size = path_.size();
        root.path_valid = is_valid_utf8(root_);
        push(std::move(root), root_fd);

        while (!stack_.empty()) {
            const std::size_t top = stack_.size() - 1;
            Frame& frame = stack_[top];
            if (frame.next == frame.items.size()) {
                release(frame);
                stack_.pop_back();
                if (!stack_.empty()) path_.resize(stack_.back().path_size);
                continue;
            }
            const Item item = frame.items[frame.next++];
            const char* name_bytes = frame.names.data() + item.name_offset;
            const std::string_view name(name_bytes, item.name_size);
            const bool name_valid = is_valid_utf8(name);
            if (!path_.empty() && path_.back() != '/') path_.push_back('/');
            const std::size_t name_start = path_.size();
            path_.append(name);

            if (item.kind == ItemKind::ModelFile) {
                append_entry(item, name_valid ? name : kUnnamedModel, frame.path_valid && name_valid,
                             frame.relative_valid && name_valid);
                path_.resize(frame.path_size);
                continue;
            }

            --frame.folders_left;
            const int parent_fd = folder_fd(top);
            const int child_fd = parent_fd < 0 ? -1 : open_folder_at(parent_fd, name_bytes, top);
            if (frame.folders_left == 0) release(frame);
            if (child_fd < 0) {  // cannot be listed: contributes nothing
                path_.resize(frame.path_size);
                continue;
            }
            Frame child;
            child.name_start = name_start;
            child.path_size = path_.size();
            child.path_valid = frame.path_valid && name_valid;
            child.relative_valid = frame.relative_valid && name_valid;
            push(std::move(child), child_fd);  // invalidates `frame`
        }
        return std::nullopt;
    }

private:
    // Lists the folder open on `fd` into `frame` and makes it the folder being walked.
    void push(Frame frame, int fd) {
        frame.fd = fd;
        ++open_count_;
        read_listing(frame);
        stack_.push_back(std::move(frame));
        if (stack_.back().folders_left == 0) release(stack_.back());
        enforce_limit(stack_.size() - 1);
    }

    void read_listing(Frame& frame) {
        for (;;) {
            const ssize_t got = getdents64(frame.fd, buffer_.get(), kListingBufferSize);
            if (got <= 0) return;  // the end, or an error that ends this listing
            for (ssize_t offset = 0; offset < got;) {
                const auto* dirent = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset);
                offset += dirent->d_reclen;
                add_item(frame, dirent->d_name, dirent->d_type);
            }
        }
    }

    void add_item(Frame& frame, const char* name, unsigned char type) {
        const std::string_view view(name);
        if (view == "." || view == "..") return;
        struct stat st;
        bool have_stat = false;
        if (type == DT_UNKNOWN) {
            if (fstatat(frame.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
            have_stat = true;
            type = IFTODT(st.st_mode);
        }
        Item item{frame.names.size(), view.size(), ItemKind::Folder, 0, 0};
        if (type == DT_DIR) {
            ++frame.folders_left;
        } else if (type == DT_REG && has_model_extension(view)) {
            if (!have_stat && fstatat(frame.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
            if (!S_ISREG(st.st_mode)) return;
            item.kind = ItemKind::ModelFile;
            item.size = static_cast<std::uint64_t>(st.st_size);
            item.modified = whole_seconds_since_1970(st);
        } else {
            return;  // links, other files, devices, pipes and sockets
        }
        frame.names.append(view).push_back('\0');
        frame.items.push_back(item);
    }

    void append_entry(const Item& item, std::string_view name, bool path_valid, bool relative_valid) {
        std::string_view relative(path_);
        relative.remove_prefix(root_.size());
        while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
        list_.push_back(ModelEntry{
            .name = std::string(name),
            .path = path_valid ? path_ : assets::to_utf8_lossy(path_),
            .relative_path = relative_valid ? std::string(relative) : assets::to_utf8_lossy(relative),
            .size = item.size,
            .modified = item.modified,
        });
    }

    // Opens a sub-folder without following a link; closes held folders of
    // the stack (never `keep`) when the process runs out of descriptors.
    int open_folder_at(int parent_fd, const char* name, std::size_t keep) {
        for (;;) {
            const int fd = openat(parent_fd, name, kFolderOpenFlags | O_NOFOLLOW);
            if (fd >= 0) return fd;
            if ((errno != EMFILE && errno != ENFILE) || !release_shallowest(keep)) return -1;
        }
    }

    // The descriptor of stack_[index], reopened by name from the nearest open
    // folder above it (or from the root's path) when it was closed.
    int folder_fd(std::size_t index) {
        if (stack_[index].fd >= 0) return stack_[index].fd;
        std::size_t k = index;
        while (k > 0 && stack_[k - 1].fd < 0) --k;
        if (k == 0) {
            for (;;) {
                const int fd = open(root_.c_str(), kFolderOpenFlags);
                if (fd >= 0) {
                    hold(0, fd);
                    break;
                }
                if ((errno != EMFILE && errno != ENFILE) || !release_shallowest(index)) return -1;
            }
        } else {
            --k;  // the nearest open folder
        }
        const std::size_t first_reopened = k;
        bool failed = false;
        while (k < index && !failed) {
            ++k;
            const Frame& frame = stack_[k];
            const std::string name = path_.substr(frame.name_start, frame.path_size - frame.name_start);
            const int fd = open_folder_at(stack_[k - 1].fd, name.c_str(), k - 1);
            if (fd < 0) failed = true;
            else hold(k, fd);
        }
        // Folders reopened only as steps on the way keep no descriptor.
        for (std::size_t i = first_reopened; i < index; ++i)
            if (stack_[i].folders_left == 0) release(stack_[i]);
        if (failed) return -1;
        enforce_limit(index);
        return stack_[index].fd;
    }

    void hold(std::size_t index, int fd) {
        stack_[index].fd = fd;
        ++open_count_;
    }

    void release(Frame& frame) {
        if (frame.fd < 0) return;
        close(frame.fd);
        frame.fd = -1;
        --open_count_;
    }

    bool release_shallowest(std::size_t keep) {
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            if (i != keep && stack_[i].fd >= 0) {
                release(stack_[i]);
                return true;
            }
        }
        return false;
    }

    void enforce_limit(std::size_t keep) {
        while (open_count_ > limits_.max_open_folders && release_shallowest(keep)) {
        }
    }

    std::string root_;
    std::vector<ModelEntry>& list_;
    WalkLimits limits_;
    std::unique_ptr<char[]> buffer_;
    std::string path_;  // the path of the folder or item at hand
    std::vector<Frame> stack_;
    std::size_t open_count_ = 0;
};

}  // namespace

bool has_model_extension(std::string_view name) {
    if (name == "..") return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    static constexpr std::string_view kExtension = "qm3d";
    if (extension.size() != kExtension.size()) return false;
    for (std::size_t i = 0; i < kExtension.size(); ++i)
        if (ascii_lower(extension[i]) != kExtension[i]) return false;
    return true;
}

std::optional<std::string> collect_model_files(std::string_view root, std::vector<ModelEntry>& list,
                                               WalkLimits limits) {
    FolderWalk walk(root, list, limits);
    return walk.run();
}

}  // namespace qm::library
