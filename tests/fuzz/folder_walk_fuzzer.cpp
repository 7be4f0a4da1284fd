// The models folder walk over trees built from the input in a scratch folder
// (folders, files with any bytes in their names, sparse sizes and old times,
// links, pipes): it lists exactly the QM3D files, each once, with the fields
// the tree gives, a folder's entries together, and the same order for any
// number of workers.
#include "fuzz_check.h"
#include "library/folder_walk.h"
#include "text/utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::library::ModelEntry;

// The kinds of entry the input can create; FolderLink and FileLink are symbolic links, and Pipe is
// a named pipe.
enum class Kind { Folder, File, FolderLink, FileLink, Pipe };

// One created item, kept to build the expected entries and to remove it afterwards; size and
// seconds are set only for files.
struct Made {
    Kind kind;
    std::string relative;  // below the tree's root, "/"-separated, raw bytes
    std::string name;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
};

// Makes the scratch folder once, under /dev/shm when that exists and otherwise the system
// temporary folder. It holds a relative link "link" to "tree", and the process aborts if either
// cannot be made.
const std::string& scratch() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string& folder = *new std::string([] {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "qm-walk-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        // The root may itself be a link to the folder walked.
        if (symlink("tree", (pattern + "/link").c_str()) != 0) std::abort();
        return pattern;
    }());
    // Registered on the first call; at exit it removes the whole scratch folder and ignores
    // errors.
    static const bool cleaned_at_exit = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratch(), ignored);
    }) == 0;
    (void)cleaned_at_exit;
    return folder;
}

// The extension rule, written out: the text after the last dot that is not
// the first character is "qm3d" in any ASCII letter case.
bool is_model_name(const std::string& name) {
    // The extension must be the dot plus four bytes. "a.QM3D" has its dot at 1 and size 6, giving
    // 6 - 1 = 5, and "QM3D" lowers to "qm3d". ".qm3d" (dot at 0) and "x.qm3d.bak" (four bytes
    // after the last dot) are not models.
    if (name == "..") return false;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot != 5) return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "qm3d";
}

// Up to 12 random bytes without '/' or NUL, which a name cannot hold, then one of five suffixes.
// The result can be empty, ".", ".." or a name already given.
std::string consume_name(FuzzedDataProvider& input) {
    std::string name = input.ConsumeRandomLengthString(12);
    std::erase(name, '/');
    std::erase(name, '\0');
    static const char* const kSuffixes[] = {"", ".qm3d", ".QM3D", ".Qm3D", ".qm3d.bak"};
    name += kSuffixes[input.ConsumeIntegralInRange(0, 4)];
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string tree = scratch() + "/tree";
    std::error_code ignored;
    fs::remove_all(tree, ignored);
    if (mkdir(tree.c_str(), 0755) != 0) std::abort();

    std::vector<Made> made;
    // Relative paths of the folders made so far, with "" standing for the tree itself; parent
    // refers into this and is used before the step's own push_back.
    std::vector<std::string> folders{""};
    const int operations = input.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < operations && input.remaining_bytes() > 0; ++i) {
        Made item{static_cast<Kind>(input.ConsumeIntegralInRange(0, 4)), "", consume_name(input)};
        const std::string& parent = folders[input.ConsumeIntegralInRange<std::size_t>(0, folders.size() - 1)];
        if (item.name.empty() || item.name == "." || item.name == "..") continue;
        item.relative = parent.empty() ? item.name : parent + "/" + item.name;
        const std::string path = tree + "/" + item.relative;
        bool ok = false;
        switch (item.kind) {
            case Kind::Folder: ok = mkdir(path.c_str(), 0755) == 0; break;
            case Kind::File: {
                // O_EXCL makes a name given twice fail, so the item is skipped rather than
                // expected twice.
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) break;
                // Sizes up to 2^40 are set with ftruncate, so the file is sparse and no data is
                // written.
                item.size = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint64_t>(0, 1ull << 40)
                                                : input.ConsumeIntegralInRange<std::uint64_t>(0, 3);
                item.seconds = input.ConsumeIntegralInRange<std::int64_t>(-4'000'000'000, 8'000'000'000);
                // UTIME_OMIT leaves the access time as it is; only the modification time is set,
                // negative seconds included.
                const timespec times[2] = {{0, UTIME_OMIT},
                                           {item.seconds, input.ConsumeIntegralInRange<long>(0, 999'999'999)}};
                ok = ftruncate(fd, static_cast<off_t>(item.size)) == 0 && futimens(fd, times) == 0;
                close(fd);
                if (!ok) unlink(path.c_str());
                break;
            }
            // The link points at the tree itself, making a cycle. Expected entries come only from
            // plain files, so anything listed through a link fails the check.
            case Kind::FolderLink: ok = symlink(tree.c_str(), path.c_str()) == 0; break;
            case Kind::FileLink: {
                // The link targets the first file made, or else the relative name missing.qm3d, so
                // a link whose own name looks like a model must still not be listed.
                const auto target = std::find_if(made.begin(), made.end(), [](const Made& m) { return m.kind == Kind::File; });
                ok = symlink(target == made.end() ? "missing.qm3d" : (tree + "/" + target->relative).c_str(),
                             path.c_str()) == 0;
                break;
            }
            case Kind::Pipe: ok = mkfifo(path.c_str(), 0644) == 0; break;
        }
        if (!ok) continue;
        if (item.kind == Kind::Folder) folders.push_back(item.relative);
        made.push_back(item);
    }

    // The walk starts at the tree or at the link to it, each with and without a trailing slash.
    static const char* const kRoots[] = {"/tree", "/tree/", "/link", "/link/"};
    const std::string root = scratch() + kRoots[input.ConsumeIntegralInRange(0, 3)];
    qm::library::WalkLimits limits;
    limits.max_open_folders = input.ConsumeIntegralInRange<std::size_t>(1, 4);

    std::vector<ModelEntry> found;
    const auto error = qm::library::collect_model_files(root, found, limits);
    FUZZ_CHECK(!error, "%s", error->c_str());

    // Workers side by side give the order of one walking alone.
    std::vector<ModelEntry> alone;
    // These are the same limits with one thread, and the walk must give the same entries in the
    // same order.
    qm::library::WalkLimits one_worker = limits;
    one_worker.threads = 1;
    FUZZ_CHECK(!qm::library::collect_model_files(root, alone, one_worker), "the walk alone failed");
    FUZZ_CHECK(alone == found, "one worker found %zu entries in another order or of other fields", alone.size());

    std::vector<ModelEntry> expected;
    bool all_valid = true;
    for (const Made& m : made) {
        all_valid &= qm::text::is_valid_utf8(m.name);
        if (m.kind != Kind::File || !is_model_name(m.name)) continue;
        const std::string separator = root.ends_with("/") ? "" : "/";
        // Invalid names become "model.qm3d" and paths are converted lossily. modified keeps only
        // positive seconds, so -5 and 0 both give 0.
        expected.push_back({
            .name = qm::text::is_valid_utf8(m.name) ? m.name : "model.qm3d",
            .path = qm::text::to_utf8_lossy(root + separator + m.relative),
            .relative_path = qm::text::to_utf8_lossy(m.relative),
            .size = m.size,
            .modified = m.seconds > 0 ? static_cast<std::uint64_t>(m.seconds) : 0,
        });
    }
    // Both lists are sorted by every field, so this compares contents and counts only; order was
    // already checked against one worker.
    std::vector<ModelEntry> found_sorted = found;
    auto by_fields = [](const ModelEntry& a, const ModelEntry& b) {
        return std::tie(a.path, a.name, a.relative_path, a.size, a.modified) <
               std::tie(b.path, b.name, b.relative_path, b.size, b.modified);
    };
    std::sort(found_sorted.begin(), found_sorted.end(), by_fields);
    std::sort(expected.begin(), expected.end(), by_fields);
    FUZZ_CHECK(found_sorted == expected, "found %zu entries, expected %zu", found.size(), expected.size());

    // Depth first: the entries below each folder stand together.
    if (all_valid) {
        // Folder names are raw bytes while relative_path is lossy, so this prefix test runs only
        // when no name was replaced. A folder's entries must lie at consecutive indices: 2, 3, 4
        // gives 4 - 2 + 1 = 3.
        for (const std::string& folder : folders) {
            if (folder.empty()) continue;
            std::vector<std::size_t> below;
            for (std::size_t i = 0; i < found.size(); ++i)
                if (found[i].relative_path.starts_with(folder + "/")) below.push_back(i);
            FUZZ_CHECK(below.empty() || below.back() - below.front() + 1 == below.size(), "%s is split",
                       folder.c_str());
        }
    }

    // Removes the items in reverse order of creation, so each folder's contents go before the
    // folder.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        const std::string path = tree + "/" + it->relative;
        if (it->kind == Kind::Folder) rmdir(path.c_str());
        else unlink(path.c_str());
    }
    return 0;
}
