#include "library/folder_walk.h"

#include "library/text_checks.h"
#include "text/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace qm::library {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
constexpr std::string_view kUnnamedModel = "model.qm3d";
constexpr std::size_t kListingBufferSize = 64 * 1024;
constexpr std::size_t kMaxWalkThreads = 8;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint64_t whole_seconds_since_1970(const struct stat& st) {
    return st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
}

enum class ItemKind : std::uint8_t { Folder, ModelFile, GivenFolder };

// An open that failed for want of descriptors while other workers held some:
// this worker closed all of its own and waited, so its folders must be reopened.
constexpr int kReopenAll = -2;

// An item of a folder listing that the walk acts on; other items are dropped
// while the listing is read.
struct Item {
    std::size_t name_offset;  // into Frame::names, NUL-terminated there
    std::size_t name_size;
    ItemKind kind;
    ino_t ino;               // a folder's inode number as listed
    std::uint64_t size;      // a given folder's: its index in FolderWalk::given_
    std::uint64_t modified;
};

// A folder that a worker walks below, given by another, and the folders above
// it, for the names on its path. Shared by every walk below it; none stands
// for the root.
struct FolderNode {
    std::shared_ptr<const FolderNode> parent;
    std::string name;
    ino_t ino;
    bool path_valid;      // the folder's path is valid UTF-8
    bool relative_valid;  // so is its part below the root
};
using NodePtr = std::shared_ptr<const FolderNode>;

// One folder on the way from the folder a worker was given (the root for the
// first) to the folder being walked.
struct Frame {
    int fd = -1;  // held while sub-folders remain to be opened, and by the folder being walked
    ino_t ino = 0;  // as listed in the folder above (the root's own), to check a reopened ".."
    std::size_t name_start = 0;  // the folder's own name within the path buffer
    std::size_t path_size = 0;   // the folder's path below the worker's folder is the path buffer's first path_size bytes
    bool path_valid = true;
    bool relative_valid = true;
    bool has_node = false;
    NodePtr node;  // made when a folder below is given away
    std::string names;
    std::vector<Item> items;
    std::size_t next = 0;
    std::size_t folders_left = 0;
    std::size_t give_from = 0;  // no folder to give away before this item
};

// The entries of one part of the tree in walk order; each hole is where the
// entries of a sub-folder given to another worker go.
struct Output {
    std::vector<ModelEntry> entries;
    std::vector<std::pair<std::size_t, Output*>> holes;
};

// A folder to walk, already open, with its place in the tree.
struct Task {
    int fd;
    NodePtr node;
    Output* output;
};

// What the workers of one walk share: the folders waiting for a worker, and
// the word on descriptors when the process runs out of them.
class WalkShared {
public:
    explicit WalkShared(std::size_t workers) : workers_(workers) {}

    // Whether a worker waits for a folder to walk.
    bool hungry() const { return hungry_.load(std::memory_order_relaxed) > 0; }

    Output* give(int fd, NodePtr node) {
        std::lock_guard lock(mutex_);
        outputs_.push_back(std::make_unique<Output>());
        Output* output = outputs_.back().get();
        tasks_.push_back(Task{fd, std::move(node), output});
        update_hunger();
        task_ready_.notify_one();
        return output;
    }

    // The next folder to walk; none once every worker is out of work.
    std::optional<Task> next() {
        std::unique_lock lock(mutex_);
        --busy_;
        ++idle_;
        update_hunger();
        descriptor_freed_.notify_all();
        if (busy_ == 0 && tasks_.empty()) task_ready_.notify_all();
        task_ready_.wait(lock, [&] { return !tasks_.empty() || busy_ == 0; });
        --idle_;
        if (tasks_.empty()) {
            update_hunger();
            return std::nullopt;
        }
        ++busy_;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        update_hunger();
        return task;
    }

    // A worker closed a descriptor.
    void released() {
        closes_.fetch_add(1);
        if (paused_.load() == 0) return;
        std::lock_guard lock(mutex_);
        descriptor_freed_.notify_all();
    }

    std::uint64_t closes() const { return closes_.load(); }

    // Waits, holding no descriptor, until another worker closes one or none
    // holds any; false at once when no other worker walks a folder or has
    // one waiting for it (a folder given away is handed over open).
    bool wait_for_descriptors() {
        std::unique_lock lock(mutex_);
        if (holders() - waiting_ <= 1) return false;
        ++waiting_;
        paused_.fetch_add(1);
        const std::uint64_t seen = closes_.load();
        while (closes_.load() == seen && holders() - waiting_ > 0)
            descriptor_freed_.wait_for(lock, std::chrono::milliseconds(2));
        paused_.fetch_sub(1);
        --waiting_;
        return true;
    }


    // Workers counted at the start that will take no part: they could not be
    // started, or could not set up their walk.
    void absent(std::size_t count) {
        if (count == 0) return;
        std::lock_guard lock(mutex_);
        busy_ -= count;
        if (busy_ == 0) task_ready_.notify_all();
        descriptor_freed_.notify_all();
    }

    // Runs `body`, keeping the first exception any worker meets for rethrow();
    // the walk goes on, so that every worker ends.
    template <class Body>
    void guard(Body&& body) {
        try {
            body();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(failure);
    }

    void rethrow() {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::size_t holders() const { return busy_ + tasks_.size(); }
    void update_hunger() { hungry_.store(static_cast<int>(idle_) - static_cast<int>(tasks_.size()), std::memory_order_relaxed); }

    const std::size_t workers_;
    std::mutex mutex_;
    std::condition_variable task_ready_;
    std::condition_variable descriptor_freed_;
    std::deque<Task> tasks_;
    std::deque<std::unique_ptr<Output>> outputs_;
    std::size_t busy_ = workers_;  // workers walking a folder
    std::size_t idle_ = 0;
    std::size_t waiting_ = 0;      // busy workers waiting for descriptors
    std::atomic<std::uint64_t> closes_{0};
    std::atomic<int> hungry_{0};
    std::atomic<int> paused_{0};
    std::exception_ptr failure_;
};

// Appends `name` to the path `path`, with a separator unless the path ends in one.
void append_to_path(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
}

// One worker's walk: depth first through a folder and what lies below it,
// giving sub-folders to idle workers as it goes. Every folder costs a bounded
// number of system calls whatever its depth: a folder is handed over open, a
// folder closed for the descriptor budget is reopened as ".." of the folder
// below it, and a path is written out only for the entries that need it.
class FolderWalk {
public:
    FolderWalk(const std::string& root, WalkLimits limits, WalkShared* shared)
        : root_(root), limits_(limits), shared_(shared), buffer_(new char[kListingBufferSize]) {}

    ~FolderWalk() { release_all(); }

    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Walks the whole tree from the root into `output`.
    std::optional<std::string> run_root(Output& output) {
        if (root_.find('\0') != std::string::npos) return std::string(kFolderFailure) + system_error_text(EINVAL);
        const int root_fd = open(root_.c_str(), kFolderOpenFlags);
        if (root_fd < 0) return std::string(kFolderFailure) + system_error_text(errno);

        start(output, nullptr);
        Frame root;
        struct stat st;
        root.ino = fstat(root_fd, &st) == 0 ? st.st_ino : 0;
        root.path_valid = text::is_valid_utf8(root_);
        root.has_node = true;  // the root's is none
        push(std::move(root), root_fd);
        walk();
        return std::nullopt;
    }

    // Walks a folder given by another worker, open on `task.fd`, which it takes over.
    void run_task(Task& task) {
        release_all();  // what an earlier task that threw left
        stack_.clear();
        start(*task.output, task.node);
        Frame frame;
        frame.ino = task.node->ino;
        frame.path_valid = task.node->path_valid;
        frame.relative_valid = task.node->relative_valid;
        frame.has_node = true;
        frame.node = std::move(task.node);
        push(std::move(frame), task.fd);
        walk();
        release_all();
        stack_.clear();
    }

private:
    void start(Output& output, NodePtr base) {
        output_ = &output;
        base_ = std::move(base);
        base_path_.reset();
        path_.clear();
        first_pending_ = 0;
        starving_ = 0;
        folders_to_enter_ = 0;
    }

    void walk() {
        while (!stack_.empty()) {
            // One folder left to enter is kept: giving it would only hand the walk over.
            if (shared_ && folders_to_enter_ > 1 && shared_->hungry()) give_away_a_folder();
            const std::size_t top = stack_.size() - 1;
            Frame& frame = stack_[top];
            if (frame.next == frame.items.size()) {
                pop();
                continue;
            }
            const Item item = frame.items[frame.next++];
            if (item.kind == ItemKind::GivenFolder) {
                output_->holes.emplace_back(output_->entries.size(), given_[item.size]);
                continue;
            }
            const char* name_bytes = frame.names.data() + item.name_offset;
            const std::string_view name(name_bytes, item.name_size);
            const bool name_valid = text::is_valid_utf8(name);
            const std::size_t name_start = path_.empty() ? 0 : path_.size() + 1;
            if (!path_.empty()) path_.push_back('/');
            path_.append(name);

            if (item.kind == ItemKind::ModelFile) {
                append_entry(item, name_valid ? name : kUnnamedModel, frame.path_valid && name_valid,
                             frame.relative_valid && name_valid);
                path_.resize(frame.path_size);
                continue;
            }

            --folders_to_enter_;
            if (--frame.folders_left == 0 && frame.fd < 0) --starving_;
            int child_fd;
            do {
                const int parent_fd = folder_fd(top);
                child_fd = parent_fd < 0 ? parent_fd : open_folder_at(parent_fd, name_bytes, top);
            } while (child_fd == kReopenAll);
            if (child_fd < 0) {  // cannot be listed: contributes nothing
                path_.resize(frame.path_size);
                continue;
            }
            if (frame.folders_left == 0) release(frame);
            Frame child;
            child.ino = item.ino;
            child.name_start = name_start;
            child.path_size = path_.size();
            child.path_valid = frame.path_valid && name_valid;
            child.relative_valid = frame.relative_valid && name_valid;
            push(std::move(child), child_fd);  // invalidates `frame`
        }
    }

    // Leaves the folder being walked. When the folder above it was closed
    // and is still needed, for its own sub-folders or as the way back to a
    // folder further up that is, it is reopened first as this one's "..".
    void pop() {
        const std::size_t top = stack_.size() - 1;
        if (top > 0) {
            Frame& parent = stack_[top - 1];
            if (parent.fd < 0 && (parent.folders_left > 0 || starving_ > 0)) reopen_parent(top);
        }
        release(stack_[top]);
        stack_.pop_back();
        first_pending_ = std::min(first_pending_, stack_.size());
        if (!stack_.empty()) path_.resize(stack_.back().path_size);
    }

    // Opens ".." of stack_[index] as the folder above it, when it is that
    // folder still; otherwise that folder stays closed, to be reopened by name.
    void reopen_parent(std::size_t index) {
        const int child_fd = stack_[index].fd;
        if (child_fd < 0) return;
        int fd;
        for (;;) {
            fd = openat(child_fd, "..", kFolderOpenFlags);
            if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !release_shallowest(index)) break;
        }
        if (fd < 0) return;
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_ino != stack_[index - 1].ino) {  // moved meanwhile, or a mount point
            close(fd);
            return;
        }
        hold(index - 1, fd);
    }

    // Hands the shallowest sub-folder still to be entered below an open
    // folder to the workers that wait; its entries take its place in this
    // walk's output.
    void give_away_a_folder() {
        for (; first_pending_ < stack_.size(); ++first_pending_) {
            Frame& frame = stack_[first_pending_];
            if (frame.folders_left == 0 || frame.fd < 0) continue;
            frame.give_from = std::max(frame.give_from, frame.next);
            while (frame.give_from < frame.items.size() && frame.items[frame.give_from].kind != ItemKind::Folder)
                ++frame.give_from;
            if (frame.give_from == frame.items.size()) continue;
            give_away(first_pending_, frame.items[frame.give_from++]);
            return;
        }
    }

    void give_away(std::size_t index, Item& item) {
        Frame& frame = stack_[index];
        const char* name_bytes = frame.names.data() + item.name_offset;
        const int fd = openat(frame.fd, name_bytes, kFolderOpenFlags | O_NOFOLLOW);
        if (fd < 0) return;  // left to this walk, which passes it over or tries again
        const std::string_view name(name_bytes, item.name_size);
        const bool name_valid = text::is_valid_utf8(name);
        auto node = std::make_shared<const FolderNode>(FolderNode{
            node_of(index), std::string(name), item.ino, frame.path_valid && name_valid, frame.relative_valid && name_valid});
        item.kind = ItemKind::GivenFolder;
        item.size = given_.size();
        given_.push_back(shared_->give(fd, std::move(node)));
        --folders_to_enter_;
        if (--frame.folders_left == 0 && index + 1 < stack_.size()) release(frame);
    }

    // The node of stack_[index], made for it and the frames above that have none.
    const NodePtr& node_of(std::size_t index) {
        std::size_t k = index;
        while (!stack_[k].has_node) --k;  // the worker's own folder has one
        for (++k; k <= index; ++k) {
            Frame& frame = stack_[k];
            const std::string_view name = std::string_view(path_).substr(frame.name_start, frame.path_size - frame.name_start);
            frame.node = std::make_shared<const FolderNode>(
                FolderNode{stack_[k - 1].node, std::string(name), frame.ino, frame.path_valid, frame.relative_valid});
            frame.has_node = true;
        }
        return stack_[index].node;
    }

    // The path of the worker's own folder, written out once it is needed.
    const std::string& base_path() {
        if (base_path_) return *base_path_;
        std::string path = root_;
        for (const FolderNode* node : nodes_below_root()) append_to_path(path, node->name);
        return base_path_.emplace(std::move(path));
    }

    // The folders from the root (not included) down to the worker's own.
    std::vector<const FolderNode*> nodes_below_root() const {
        std::vector<const FolderNode*> nodes;
        for (const FolderNode* node = base_.get(); node; node = node->parent.get()) nodes.push_back(node);
        std::reverse(nodes.begin(), nodes.end());
        return nodes;
    }

    // Lists the folder open on `fd` into `frame` and makes it the folder being walked.
    void push(Frame frame, int fd) {
        frame.fd = fd;
        ++open_count_;
        read_listing(frame);
        stack_.push_back(std::move(frame));
        enforce_limit(stack_.size() - 1);
    }

    void read_listing(Frame& frame) {
        for (;;) {
            const ssize_t got = getdents64(frame.fd, buffer_.get(), kListingBufferSize);
            if (got <= 0) return;  // the end, or an error that ends this listing
            for (ssize_t offset = 0; offset < got;) {
                const auto* dirent = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset);
                offset += dirent->d_reclen;
                add_item(frame, dirent->d_name, dirent->d_type, dirent->d_ino);
            }
        }
    }

    void add_item(Frame& frame, const char* name, unsigned char type, ino_t ino) {
        const std::string_view view(name);
        if (view == "." || view == "..") return;
        struct stat st;
        bool have_stat = false;
        if (type == DT_UNKNOWN) {
            if (fstatat(frame.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
            have_stat = true;
            type = IFTODT(st.st_mode);
        }
        Item item{frame.names.size(), view.size(), ItemKind::Folder, ino, 0, 0};
        if (type == DT_DIR) {
            ++frame.folders_left;
            ++folders_to_enter_;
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
        std::string path = base_path();
        append_to_path(path, path_);
        std::string_view relative(path);
        relative.remove_prefix(root_.size());
        while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
        output_->entries.push_back(ModelEntry{
            .name = std::string(name),
            .path = path_valid ? path : text::to_utf8_lossy(path),
            .relative_path = relative_valid ? std::string(relative) : text::to_utf8_lossy(relative),
            .size = item.size,
            .modified = item.modified,
        });
    }

    // Whether a failed open may be tried again (0): after closing a held
    // folder of the stack (never `keep`). When this worker holds no other
    // while other workers hold some, it closes all of its own and waits for
    // another to close one, or tries again once after others closed some
    // since its last try: kReopenAll. -1 when no descriptor can come free.
    int retry_after_running_out(std::size_t keep) {
        if (errno != EMFILE && errno != ENFILE) return -1;
        if (release_shallowest(keep)) return 0;
        if (!shared_) return -1;
        release_all();
        if (shared_->wait_for_descriptors()) return kReopenAll;
        const std::uint64_t others = shared_->closes() - own_closes_;
        if (others == others_seen_) return -1;
        others_seen_ = others;
        return kReopenAll;
    }

    // Opens a sub-folder without following a link.
    int open_folder_at(int parent_fd, const char* name, std::size_t keep) {
        for (;;) {
            const int fd = openat(parent_fd, name, kFolderOpenFlags | O_NOFOLLOW);
            if (fd >= 0) return fd;
            if (const int retry = retry_after_running_out(keep); retry != 0) return retry;
        }
    }

    // Opens the root's path, then the names of the folders from it down to
    // the worker's own folder: the way back there when no descriptor leads
    // to it any more. Holds nothing else of its own while it waits for
    // descriptors.
    int open_from_root(std::size_t keep) {
        const std::vector<const FolderNode*> nodes = nodes_below_root();
        for (;;) {
            int fd = open(root_.c_str(), kFolderOpenFlags);
            for (auto it = nodes.begin(); fd >= 0 && it != nodes.end(); ++it) {
                const int next = openat(fd, (*it)->name.c_str(), kFolderOpenFlags | O_NOFOLLOW);
                const int cause = errno;
                close(fd);
                errno = cause;
                fd = next;
            }
            if (fd >= 0) return fd;
            if (const int retry = retry_after_running_out(keep); retry != 0) return retry;
        }
    }

    // The descriptor of stack_[index], reopened by name from the nearest open
    // folder above it (or from the root's path) when it was closed.
    int folder_fd(std::size_t index) {
        if (stack_[index].fd >= 0) return stack_[index].fd;
        std::size_t k = index;
        while (k > 0 && stack_[k - 1].fd < 0) --k;
        if (k == 0) {
            const int fd = open_from_root(index);
            if (fd < 0) return fd;
            hold(0, fd);
        } else {
            --k;  // the nearest open folder
        }
        const std::size_t first_reopened = k;
        int failed = 0;
        while (k < index && failed == 0) {
            ++k;
            const Frame& frame = stack_[k];
            const std::string name = path_.substr(frame.name_start, frame.path_size - frame.name_start);
            const int fd = open_folder_at(stack_[k - 1].fd, name.c_str(), k - 1);
            if (fd < 0) failed = fd;
            else hold(k, fd);
        }
        if (failed == kReopenAll) return kReopenAll;  // nothing is held any more
        // Folders reopened only as steps on the way keep no descriptor.
        for (std::size_t i = first_reopened; i < index; ++i)
            if (stack_[i].folders_left == 0) release(stack_[i]);
        if (failed < 0) return -1;
        enforce_limit(index);
        return stack_[index].fd;
    }

    void hold(std::size_t index, int fd) {
        Frame& frame = stack_[index];
        frame.fd = fd;
        ++open_count_;
        if (frame.folders_left > 0) --starving_;
    }

    void release(Frame& frame) {
        if (frame.fd < 0) return;
        close(frame.fd);
        frame.fd = -1;
        --open_count_;
        if (frame.folders_left > 0) ++starving_;
        if (shared_) {
            ++own_closes_;
            shared_->released();
        }
    }

    void release_all() {
        for (auto& frame : stack_) release(frame);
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

    const std::string& root_;
    WalkLimits limits_;
    WalkShared* shared_;  // none when walking alone
    std::unique_ptr<char[]> buffer_;
    Output* output_ = nullptr;
    std::vector<Output*> given_;  // outputs of the folders given away, by GivenFolder item
    NodePtr base_;  // the worker's own folder; none for the root
    std::optional<std::string> base_path_;
    std::string path_;  // the path of the folder or item at hand, below the worker's own folder
    std::vector<Frame> stack_;
    std::size_t first_pending_ = 0;  // no frame below this has a folder to give away
    std::size_t starving_ = 0;  // frames closed with sub-folders still to be opened
    std::size_t folders_to_enter_ = 0;  // sub-folders listed and neither entered nor given away
    std::uint64_t own_closes_ = 0;
    std::uint64_t others_seen_ = 0;  // closes by other workers at the last try alone
    std::size_t open_count_ = 0;
};

// Moves the entries of `root` and of the folders given away from it into
// `list`, each hole's entries where the hole is.
void append_in_walk_order(Output& root, std::vector<ModelEntry>& list) {
    struct Cursor {
        Output* output;
        std::size_t hole = 0;
        std::size_t at = 0;
    };
    std::vector<Cursor> stack{{&root}};
    const auto move_entries = [&](Cursor& c, std::size_t end) {
        std::move(c.output->entries.begin() + static_cast<std::ptrdiff_t>(c.at),
                  c.output->entries.begin() + static_cast<std::ptrdiff_t>(end), std::back_inserter(list));
        c.at = end;
    };
    while (!stack.empty()) {
        Cursor& c = stack.back();
        if (c.hole < c.output->holes.size()) {
            const auto [at, child] = c.output->holes[c.hole++];
            move_entries(c, at);
            stack.push_back({child});  // invalidates `c`
        } else {
            move_entries(c, c.output->entries.size());
            stack.pop_back();
        }
    }
}

std::size_t worker_count(const WalkLimits& limits) {
    std::size_t threads = limits.threads;
    if (threads == 0) threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWalkThreads);
    return std::max<std::size_t>(1, std::min(threads, limits.max_open_folders));
}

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
                                               WalkLimits limits, const ThreadStarter& start_thread) {
    const std::string root_text(root);
    const std::size_t workers = worker_count(limits);
    WalkLimits each = limits;
    each.max_open_folders = std::max<std::size_t>(1, limits.max_open_folders / workers);
    Output output;
    if (workers == 1) {
        FolderWalk walk(root_text, each, nullptr);
        if (auto error = walk.run_root(output)) return error;
        append_in_walk_order(output, list);
        return std::nullopt;
    }

    WalkShared shared(workers);
    std::optional<std::string> error;
    // A worker's part: the root for the calling thread, then folders given by
    // others until none is left. It throws nothing, since it may be a thread's body.
    const auto take_part = [&](bool root) {
        std::optional<FolderWalk> walk;
        shared.guard([&] {
            walk.emplace(root_text, each, &shared);
            if (root) error = walk->run_root(output);
        });
        if (!walk) return shared.absent(1);
        while (auto task = shared.next()) {
            shared.guard([&] { walk->run_task(*task); });
        }
    };
    // The walk goes on with the workers that could be started, the calling
    // thread at least; any other failure of the starter fails the walk once
    // they have ended.
    HelperThreads helpers(workers - 1, [&] { take_part(false); }, start_thread);
    if (auto failure = helpers.start_failure()) shared.fail(std::move(failure));
    shared.absent(workers - 1 - helpers.started());
    take_part(true);
    helpers.join();
    shared.rethrow();
    if (error) return error;
    append_in_walk_order(output, list);
    return std::nullopt;
}

}  // namespace qm::library
