// The model library's file-system commands against real temporary trees:
// the folder walk, scan_models and read_model_text.
#include "library/dispatch_command.h"
#include "library/folder_walk.h"
#include "library/read_model_text.h"
#include "library/scan_models.h"
#include "temp_tree.h"
#include "thread_budget.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace qm::library {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using answer_json = nlohmann::ordered_json;  // an answer's value
using namespace std::string_literals;

using test::TempTree;

// The list is returned even when the walk reported an error; the EXPECT makes that error fail the
// test, with its text shown.
std::vector<ModelEntry> walk(const std::string& root, WalkLimits limits = {}) {
    std::vector<ModelEntry> list;
    const auto error = collect_model_files(root, list, limits);
    EXPECT_FALSE(error.has_value()) << error.value_or("");
    return list;
}

std::vector<std::string> relative_paths(const std::vector<ModelEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.relative_path);
    return out;
}

// As a set, for tests in which the listing order does not matter.
std::set<std::string> relative_path_set(const std::vector<ModelEntry>& list) {
    const auto paths = relative_paths(list);
    return {paths.begin(), paths.end()};
}

// Depth first in the order in which the system lists each folder, written
// independently of the walk with std::filesystem.
void reference_walk(const fs::path& folder, const std::string& below, std::vector<std::string>& out) {
    // symlink_status sees a link itself, so links are skipped and never followed, like the walk
    // under test. below is empty at the root, so relative paths start without a slash.
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        const std::string relative = below.empty() ? name : below + "/" + name;
        const auto status = item.symlink_status();
        if (fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) reference_walk(item.path(), relative, out);
        else if (fs::is_regular_file(status) && has_model_extension(name)) out.push_back(relative);
    }
}

// Runs `body` in a child process, as an unprivileged user when asked and the
// tests run as root (root reads every folder), and gives what it returned.
std::string in_child(const std::function<std::string()>& body, bool unprivileged) {
    // The pipe is made before the fork, so both processes hold its ends.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        std::string result;
        // setuid comes last because once the user is changed the process can no longer change its
        // groups; any failure is reported as the result instead of running body.
        if (unprivileged && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            result = "cannot drop privileges";
        else
            try {
                result = body();
            } catch (const std::exception& e) {  // never back into the test runner
                result = std::string("exception: ") + e.what();
            }
        // The loop handles partial writes. A failed write ends the child with status 2, which the
        // parent's exit check catches.
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = write(pipe_fds[1], data, left);
            if (n <= 0) _exit(2);
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        // _exit ends the child without unwinding its stack or running exit handlers, so the
        // objects it inherited, such as the test's trees, are not destroyed in the child.
        _exit(0);
    }
    // The parent closes its own write end first; otherwise read would never see end-of-file.
    close(pipe_fds[1]);
    std::string result;
    char buffer[4096];
    // Reads until end-of-file, which comes once the child has written everything and exited.
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    // Reaped only after the pipe is drained, so a child with more output than the pipe holds
    // cannot block for ever.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return result;
}

// A walk's outcome as one comparable text: the entries' JSON, or "error: " followed by the error.
std::string outcome_text(const Outcome<std::vector<ModelEntry>>& outcome) {
    return outcome.ok() ? model_entries_json(*outcome.value) : "error: " + outcome.error;
}

// ---- the extension rule, on real files -------------------------------------

TEST(LibraryFolderWalk, ListsExactlyTheFilesWithTheModelExtension) {
    // Names count as models when they end in ".qm3d" in any letter case, after at least one more
    // character. "..qm3d" and ".hidden.qm3d" are listed; ".qm3d", trailing dots or spaces, and
    // look-alike characters are not.
    TempTree tree;
    const std::vector<std::string> listed{"hero.qm3d", "HERO.QM3D", "a.b.Qm3D", "..qm3d", "x.qM3d", "...qm3d",
                                          ".hidden.qm3d"};
    const std::vector<std::string> passed_over{
        ".qm3d", "x.qm3d.bak", "x.qm3", "x.qm3dx", "x", "x.qm3d.", "x.qm3d ", "x. qm3d", "qm3d", "x.",
        "x.qm3\xC4", "x.\xEF\xBD\x91m3d" /* fullwidth q */, "x.qm3d\xC2\xA0", "x.qmd3"};
    for (const auto& name : listed) tree.file(name, "{}");
    for (const auto& name : passed_over) tree.file(name, "{}");
    // A folder whose name has the extension is not listed itself, but it is entered, as is a
    // hidden folder.
    tree.folder("folder.qm3d");
    tree.file("folder.qm3d/inner.qm3d");
    tree.file(".hidden folder/inner.qm3d");

    std::set<std::string> expected(listed.begin(), listed.end());
    expected.insert({"folder.qm3d/inner.qm3d", ".hidden folder/inner.qm3d"});
    EXPECT_EQ(relative_path_set(walk(tree.root())), expected);
    for (const auto& name : listed) EXPECT_TRUE(has_model_extension(name)) << name;
    for (const auto& name : passed_over) EXPECT_FALSE(has_model_extension(name)) << name;
    EXPECT_FALSE(has_model_extension(".."));
}

// ---- links and special files -------------------------------------------------

TEST(LibraryFolderWalk, NeverFollowsLinks) {
    // Links to folders, to files, to the same file, to nothing, back to the root and onto
    // themselves: none is listed or entered, and the loops cannot make the walk go round.
    TempTree outside;
    outside.file("far/away.qm3d");
    TempTree tree;
    tree.file("real.qm3d", "{}");
    tree.link(outside.at("far"), "linked_folder");
    tree.link(outside.at("far/away.qm3d"), "linked_file.qm3d");
    tree.link(tree.at("real.qm3d"), "same_file.qm3d");
    tree.link("does-not-exist.qm3d", "dangling.qm3d");
    tree.folder("sub");
    tree.link("..", "sub/up");    // a loop back to the root
    tree.link(".", "sub/self");   // and one onto itself
    tree.file("sub/inner.qm3d");

    EXPECT_EQ(relative_path_set(walk(tree.root())), (std::set<std::string>{"real.qm3d", "sub/inner.qm3d"}));
}

// The root itself is followed when it is a link, and the paths keep the link's name instead of the
// target's.
TEST(LibraryFolderWalk, RootThatIsALinkIsListedThroughIt) {
    TempTree tree;
    tree.file("target/a.qm3d");
    tree.link(tree.at("target"), "via");
    const auto list = walk(tree.at("via"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, tree.at("via/a.qm3d"));
    EXPECT_EQ(list[0].relative_path, "a.qm3d");
}

TEST(LibraryFolderWalk, PipesAndSocketsAreNotModels) {
    // A named pipe would block whoever reads it; only regular files are listed.
    TempTree tree;
    ASSERT_EQ(mkfifo(tree.at("pipe.qm3d").c_str(), 0644), 0);
    tree.file("model.qm3d");
    EXPECT_EQ(relative_paths(walk(tree.root())), std::vector<std::string>{"model.qm3d"});
}

// ---- fields -------------------------------------------------------------------

TEST(LibraryFolderWalk, EntryFields) {
    // size is the content length in bytes: "12345" gives 5, an empty file 0. name is the last part
    // of the path, and path is the root, "/" and the relative path.
    TempTree tree;
    tree.file("top.qm3d", "12345");
    tree.file("sub/inner/Deep Model.QM3D", "");
    std::vector<ModelEntry> list = walk(tree.root());
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Deep Model.QM3D");
    EXPECT_EQ(list[0].path, tree.root() + "/sub/inner/Deep Model.QM3D");
    EXPECT_EQ(list[0].relative_path, "sub/inner/Deep Model.QM3D");
    EXPECT_EQ(list[0].size, 0u);
    EXPECT_EQ(list[1].name, "top.qm3d");
    EXPECT_EQ(list[1].relative_path, "top.qm3d");
    EXPECT_EQ(list[1].size, 5u);
}

// path is the root text exactly as given, then a "/" unless the root already ends in one, then the
// relative path. For example, "models//" gives "models//sub/x.qm3d"; the relative path stays
// "sub/x.qm3d" in every case.
TEST(LibraryFolderWalk, RootTextIsKeptAsSent) {
    TempTree tree;
    tree.file("models/sub/x.qm3d");
    for (const std::string& root : {tree.at("models"), tree.at("models/"), tree.at("models//"), tree.at("./models"),
                                   tree.at("models/.")}) {
        const auto list = walk(root);
        ASSERT_EQ(list.size(), 1u) << root;
        const std::string separator = root.ends_with('/') ? "" : "/";
        EXPECT_EQ(list[0].path, root + separator + "sub/x.qm3d");
        EXPECT_EQ(list[0].relative_path, "sub/x.qm3d") << root;
    }
}

// The directory change happens in a child, so the test runner's current folder stays as it was.
// The path stays relative, "models/a.qm3d", and the expected modified time comes from a walk of
// the same file.
TEST(LibraryFolderWalk, RelativeRootIsTakenFromTheCurrentFolder) {
    TempTree tree;
    tree.file("models/a.qm3d");
    const std::string result = in_child(
        [&] {
            if (chdir(tree.root().c_str()) != 0) return "chdir failed"s;
            return outcome_text(scan_models("models"));
        },
        false);
    EXPECT_EQ(result, R"([{"name":"a.qm3d","path":"models/a.qm3d","relative_path":"a.qm3d","size":0,"modified":)" +
                          std::to_string(walk(tree.at("models"))[0].modified) + "}]");
}

TEST(LibraryFolderWalk, NamesThatAreNotUtf8) {
    TempTree tree;
    tree.file("bad\xFF.qm3d");
    tree.file("odd\xC3(/x.qm3d");
    tree.file("odd\xC3(/caf\xE9.QM3D");
    std::vector<ModelEntry> list = walk(tree.root());
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "model.qm3d");
    EXPECT_EQ(list[0].path, tree.root() + "/bad\uFFFD.qm3d");
    EXPECT_EQ(list[0].relative_path, "bad\uFFFD.qm3d");
    EXPECT_EQ(list[1].name, "model.qm3d");
    EXPECT_EQ(list[1].relative_path, "odd\uFFFD(/caf\uFFFD.QM3D");
    EXPECT_EQ(list[2].name, "x.qm3d");
    EXPECT_EQ(list[2].path, tree.root() + "/odd\uFFFD(/x.qm3d");
    EXPECT_EQ(list[2].relative_path, "odd\uFFFD(/x.qm3d");
}

struct StampCase {
    std::string label;
    timespec stamp;
    std::uint64_t modified;
};
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.label; }

class LibraryModifiedTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(LibraryModifiedTest, WholeSecondsSince1970) {
    TempTree tree;
    tree.file("m.qm3d");
    // The first timespec keeps the access time as it is; the second sets the modification time to
    // the case's stamp.
    const timespec times[2] = {{0, UTIME_OMIT}, GetParam().stamp};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.at("m.qm3d").c_str(), times, 0), 0);
    const auto list = walk(tree.root());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].modified, GetParam().modified);
}

// Times before 1970, even by less than a second, give 0, and fractions are dropped, so {1,
// 999999900} gives 1. 10000000000 seconds is beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(Library, LibraryModifiedTest, ::testing::Values(
    StampCase{"Before1970", {-86400 * 400, 0}, 0},
    StampCase{"JustBefore1970", {-1, 999999999}, 0},
    StampCase{"Exactly1970", {0, 0}, 0},
    StampCase{"FractionDropped", {1, 999999900}, 1},
    StampCase{"NinetyHundredthsAfterASecond", {1700000000, 900000000}, 1700000000},
    StampCase{"Year2286", {10000000000, 0}, 10000000000}),
    [](const auto& info) { return info.param.label; });

TEST(LibraryFolderWalk, SizeAbove4GiB) {
    TempTree tree;
    tree.file("big.qm3d");
    // 5 GiB plus 3 is 5368709123 bytes, beyond 32 bits, so a narrow size field would show here.
    constexpr off_t kSize = (off_t{5} << 30) + 3;  // sparse: takes no space
    ASSERT_EQ(truncate(tree.at("big.qm3d").c_str(), kSize), 0);
    const auto list = walk(tree.root());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].size, static_cast<std::uint64_t>(kSize));
}

// ---- order and shape of the walk ------------------------------------------------

// Every level holds a model, folders with a model each and the next level,
// named after the level so that the listing order differs from level to
// level; the walk keeps a descriptor for each level with folders still to enter.
void make_comb(const TempTree& tree, int depth) {
    // With depth 2 it makes f0.qm3d, b0/m0.qm3d, c0/m0.qm3d and e0/m0.qm3d, then the same under
    // a0/ with 1 in place of 0: four models a level.
    std::string level;
    for (int i = 0; i < depth; ++i) {
        const std::string n = std::to_string(i);
        tree.file(level + "f" + n + ".qm3d");
        for (const char* side : {"b", "c", "e"}) tree.file(level + side + n + "/m" + n + ".qm3d");
        level += "a" + n + "/";
    }
}

TEST(LibraryFolderWalk, DepthFirstInListingOrder) {
    TempTree tree;
    make_comb(tree, 6);
    for (const char* name : {"k", "e", "y", "q", "A", "Z"}) {
        tree.file(std::string("wide/") + name + ".qm3d");
        tree.file(std::string("wide/") + name + "/" + name + ".qm3d");
    }
    std::vector<std::string> expected;
    reference_walk(tree.root(), "", expected);
    // Six comb levels of four models each, plus six files and six sub-folder models in "wide".
    ASSERT_EQ(expected.size(), 6u * 4 + 12);
    EXPECT_EQ(relative_paths(walk(tree.root())), expected);
}

// A tree wide enough at every level that idle workers are given sub-folders.
void make_orchard(const TempTree& tree) {
    // 144 folders, each with leaf.qm3d and three sub-folders holding a model (576 models), plus an
    // eight-level comb.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b) {
            const std::string folder = "t" + std::to_string(a) + "/b" + std::to_string(b) + "/";
            tree.file(folder + "leaf.qm3d");
            for (int c = 0; c < 3; ++c) tree.file(folder + "c" + std::to_string(c) + "/m.qm3d");
        }
    make_comb(tree, 8);
}

// The relative paths of a walk, one a line, or its error text: what a child process reports.
std::string walk_text(const std::string& root, WalkLimits limits) {
    // An error comes back as its own text, so a child can report either outcome through one
    // string.
    std::vector<ModelEntry> list;
    if (auto error = collect_model_files(root, list, limits)) return *error;
    std::string text;
    for (const auto& e : list) text += e.relative_path + "\n";
    return text;
}

std::string reference_walk_text(const std::string& root) {
    std::vector<std::string> expected;
    reference_walk(root, "", expected);
    std::string text;
    for (const auto& path : expected) text += path + "\n";
    return text;
}

TEST(LibraryFolderWalk, RunningOutOfDescriptorsLosesNothing) {
    TempTree tree;
    make_comb(tree, 60);
    const std::string expected_text = reference_walk_text(tree.root());

    const std::string result = in_child(
        [&] {
            // A few descriptors above those already open, far fewer than the comb's depth.
            const int open_now = static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
            const rlimit limit{static_cast<rlim_t>(open_now + 6), static_cast<rlim_t>(open_now + 6)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed"s;
            // The walk's own budget of 1000 is far above the system limit, so the system refuses
            // first, and every entry must still be listed in reference order.
            return walk_text(tree.root(), {.max_open_folders = 1000});
        },
        false);
    EXPECT_EQ(result, expected_text);
}

TEST(LibraryFolderWalk, WorkersRunningOutOfDescriptorsLoseNothing) {
    TempTree tree;
    make_orchard(tree);
    const std::string expected_text = reference_walk_text(tree.root());

    // Fewer spare descriptors than workers: some must wait for others to close theirs.
    for (int spare : {3, 6}) {
        const std::string result = in_child(
            [&] {
                const int open_now = static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
                const rlimit limit{static_cast<rlim_t>(open_now + spare), static_cast<rlim_t>(open_now + spare)};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed"s;
                // Three or six spare descriptors for eight workers: workers must wait for
                // descriptors and lose nothing.
                return walk_text(tree.root(), {.max_open_folders = 1000, .threads = 8});
            },
            false);
        EXPECT_EQ(result, expected_text) << spare << " spare descriptors";
    }
}

// ---- worker threads that cannot be started ------------------------------------

struct NotAnException {};

struct StartFailureCase {
    std::string label;
    std::size_t fail_at;  // the start that fails first (1 for the first extra worker), and every one after it
    std::function<void()> fail;
};
void PrintTo(const StartFailureCase& c, std::ostream* os) { *os << c.label; }

class LibraryWalkStartFailureTest : public ::testing::TestWithParam<StartFailureCase> {};

// Of eight workers, those started before the failure walk beside the calling
// thread; the list is the one of a walk that all eight share.
TEST_P(LibraryWalkStartFailureTest, GoesOnWithTheWorkersThatStarted) {
    const auto& c = GetParam();
    TempTree tree;
    make_orchard(tree);
    const auto unhindered = walk(tree.root(), {.threads = 8});
    // Counts every start the walk tries.
    std::size_t starts = 0;
    const ThreadStarter starter = [&](std::function<void()> body) {
        // From fail_at on, each start throws; the walk must give the same list as an unhindered
        // eight-worker walk.
        if (++starts >= c.fail_at) c.fail();
        return std::thread(std::move(body));
    };
    std::vector<ModelEntry> list;
    const auto error = collect_model_files(tree.root(), list, {.threads = 8}, starter);
    EXPECT_FALSE(error.has_value()) << error.value_or("");
    EXPECT_EQ(model_entries_json(list), model_entries_json(unhindered));
    // starts equal to fail_at shows that the walk tried no further start after the first failure.
    EXPECT_EQ(starts, c.fail_at) << "no start is tried after one failed";
}

// The same kind of error std::thread throws when the system cannot start a thread.
const std::function<void()> kNoThread = [] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); };

INSTANTIATE_TEST_SUITE_P(Library, LibraryWalkStartFailureTest, ::testing::Values(
    StartFailureCase{"FirstWorker", 1, kNoThread},
    StartFailureCase{"MiddleWorker", 4, kNoThread},
    StartFailureCase{"LastWorker", 7, kNoThread},
    StartFailureCase{"MiddleWorkerOutOfMemory", 4, [] { throw std::bad_alloc(); }}),
    [](const auto& info) { return info.param.label; });

// What else the starter throws fails the walk, once the workers it started have ended.
TEST(LibraryFolderWalk, OtherStarterFailureIsThrownAfterTheStartedWorkersEnd) {
    TempTree tree;
    make_orchard(tree);
    std::size_t starts = 0;
    const ThreadStarter starter = [&](std::function<void()> body) {
        // Not a system_error or bad_alloc, so the walk must throw it, but only after the three
        // workers it started have ended.
        if (++starts == 4) throw NotAnException{};
        return std::thread(std::move(body));
    };
    std::vector<ModelEntry> list;
    EXPECT_THROW(collect_model_files(tree.root(), list, {.threads = 8}, starter), NotAnException);
    EXPECT_EQ(starts, 4u);
}

// The system's own refusal: with the process limit at one, no thread starts.
TEST(LibraryFolderWalk, ThreadLimitLeavesTheWalkToTheCallingThread) {
    TempTree tree;
    make_orchard(tree);
    const std::string expected_text = reference_walk_text(tree.root());

    const std::string result = in_child(
        [&] {
            // The child runs unprivileged because root is not held to the process limit. A probe
            // thread must fail first, or the test would not test the limit.
            const rlimit limit{1, 1};
            if (setrlimit(RLIMIT_NPROC, &limit) != 0) return "setrlimit failed"s;
            try {
                std::thread([] {}).join();
                return "a thread started beyond the limit"s;
            } catch (const std::system_error&) {
            }
            return walk_text(tree.root(), {.threads = 8});
        },
        true);
    EXPECT_EQ(result, expected_text);
}

// A chain of folders named "d", far deeper than PATH_MAX allows a path,
// made through descriptors. Every 500th level holds a model and a side folder
// with one, so that idle workers are given folders all the way down; the
// middle and the last level hold a model as well.
constexpr int kChainDepth = 5000;

void make_chain(const TempTree& tree) {
    // Everything is made through descriptors with mkdirat and openat, so the path length never
    // limits how deep the chain goes.
    const auto model = [](int fd, const char* name) {
        const int file = openat(fd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file < 0) throw std::runtime_error("cannot make a model in the chain");
        close(file);
    };
    int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each level opens the new "d" from the previous one and closes the old descriptor, so one
    // descriptor is held at a time.
    for (int i = 1; fd >= 0 && i <= kChainDepth; ++i) {
        if (mkdirat(fd, "d", 0755) != 0) break;
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        if (fd < 0) break;
        // The middle model sits at level 2500, the deep model at level 5000, and a model and a
        // side folder at each of the ten multiples of 500.
        if (i == kChainDepth / 2) model(fd, "mid.qm3d");
        if (i == kChainDepth) model(fd, "deep.qm3d");
        if (i % 500 == 0) {
            model(fd, "level.qm3d");
            if (mkdirat(fd, "side", 0755) != 0) break;
            const int side = openat(fd, "side", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (side < 0) break;
            model(side, "side.qm3d");
            close(side);
        }
        // Only a complete chain returns; any failed step leaves the loop and throws.
        if (i == kChainDepth) {
            close(fd);
            return;
        }
    }
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot make the chain");
}

// The chain's expected paths built as text, level by level: 22 in all (ten level models, ten side
// models, mid and deep).
std::set<std::string> chain_paths() {
    std::set<std::string> paths;
    std::string level;
    for (int i = 1; i <= kChainDepth; ++i) {
        level += "d/";
        if (i == kChainDepth / 2) paths.insert(level + "mid.qm3d");
        if (i == kChainDepth) paths.insert(level + "deep.qm3d");
        if (i % 500 == 0) {
            paths.insert(level + "level.qm3d");
            paths.insert(level + "side/side.qm3d");
        }
    }
    return paths;
}

// One folder with many sub-folders, each holding a model, beside as many models.
void make_wide(const TempTree& tree) {
    // 1000 models beside 1000 sub-folders, each holding one model, all in a single folder.
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        tree.file("wide/m" + n + ".qm3d");
        tree.file("wide/f" + n + "/m.qm3d");
    }
}

// Trees of each shape, each made on first use and kept for the suite: a
// comb, an orchard, a wide folder and a deep chain, each with the entries its
// walk must give in order.
class LibraryWalkShapes : public ::testing::Test {
protected:
    struct Shape {
        std::string name;
        std::unique_ptr<TempTree> tree;
        std::vector<std::string> expected;
    };

    // Trees are made lazily and cached for the suite, so the slow chain is built once however many
    // tests use it.
    static const Shape& shape(std::string_view name) {
        // Allocated on first use, because TearDownTestSuite deletes the cache and resets it to
        // null.
        if (!shapes_) shapes_ = new std::deque<Shape>;
        for (const Shape& made : *shapes_)
            if (made.name == name) return made;
        static const std::vector<std::pair<std::string_view, std::function<void(const TempTree&)>>> kMakers{
            {"comb", [](const TempTree& tree) { make_comb(tree, 40); }},
            {"orchard", make_orchard},
            {"wide", make_wide},
            {"chain", make_chain},
        };
        const auto maker = std::find_if(kMakers.begin(), kMakers.end(), [&](const auto& m) { return m.first == name; });
        // An unknown name throws, rather than caching an empty shape.
        if (maker == kMakers.end()) throw std::invalid_argument("no such shape");
        auto tree = std::make_unique<TempTree>();
        maker->second(*tree);
        std::vector<std::string> expected;
        // std::filesystem cannot list below PATH_MAX: the chain's order is
        // that of the walk alone, its entries are checked apart.
        if (name == "chain") expected = relative_paths(walk(tree->root(), {.threads = 1}));
        else reference_walk(tree->root(), "", expected);
        // The new shape is returned by reference from the deque, which stays valid as more shapes
        // are added.
        return shapes_->emplace_back(Shape{std::string(name), std::move(tree), std::move(expected)});
    }

    static std::vector<const Shape*> every_shape() {
        std::vector<const Shape*> all;
        for (std::string_view name : {"comb", "orchard", "wide", "chain"}) all.push_back(&shape(name));
        return all;
    }

    static void TearDownTestSuite() {
        delete shapes_;
        shapes_ = nullptr;
    }

    static inline std::deque<Shape>* shapes_ = nullptr;  // a deque: references stay valid as it grows
};

// With one thread, budgets from a single descriptor up to 64 must all give the reference order.
TEST_F(LibraryWalkShapes, SameResultWhateverTheDescriptorBudget) {
    for (const Shape* shape : every_shape())
        for (std::size_t budget : {1, 2, 3, 7, 64})
            EXPECT_EQ(relative_paths(walk(shape->tree->root(), {.max_open_folders = budget, .threads = 1})), shape->expected)
                << shape->name << ", " << budget << " descriptors";
}

// Any number of workers and any budget must give the one order of a single depth-first walk.
TEST_F(LibraryWalkShapes, SameOrderWhateverTheWorkersAndTheirBudget) {
    for (const Shape* shape : every_shape())
        for (std::size_t threads : {2, 3, 8})
            for (std::size_t budget : {1, 3, 8, 64})
                EXPECT_EQ(relative_paths(walk(shape->tree->root(), {.max_open_folders = budget, .threads = threads})),
                          shape->expected)
                    << shape->name << ", " << threads << " workers, " << budget << " descriptors";
}

// The chain's entries must be exactly those built, and every path must be the root, "/" and the
// relative path, even far beyond PATH_MAX.
TEST_F(LibraryWalkShapes, ChainFarBeyondPathMax) {
    const Shape& chain = shape("chain");
    EXPECT_EQ(std::set<std::string>(chain.expected.begin(), chain.expected.end()), chain_paths());
    for (const auto& e : walk(chain.tree->root())) EXPECT_EQ(e.path, chain.tree->root() + "/" + e.relative_path);
}

// The walk's cost grows with the folders, not with the square of the depth,
// however many workers share it: the default walk of the chain takes about
// as long as one worker's. Medians of alternating runs; a generous bound, for
// loaded machines.
TEST_F(LibraryWalkShapes, DefaultWalkOfADeepChainCostsWhatOneWorkerTakes) {
    // Five rounds, alternating one worker with the default, so that machine load affects both
    // alike. The median is the middle value of the five, and the default may take up to four times
    // one worker's time.
    const std::string& root = shape("chain").tree->root();
    const auto time_walk = [&](WalkLimits limits) {
        const auto start = std::chrono::steady_clock::now();
        walk(root, limits);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> one, all;
    for (int round = 0; round < 5; ++round) {
        one.push_back(time_walk({.threads = 1}));
        all.push_back(time_walk({}));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    EXPECT_LT(median(all), 4 * median(one)) << "default " << median(all) << " s, one worker " << median(one) << " s";
}

// Both a tree with nothing in it and one with only other files and empty folders give an empty
// list, not an error.
TEST(LibraryFolderWalk, EmptyTreesGiveAnEmptyList) {
    TempTree tree;
    EXPECT_TRUE(walk(tree.root()).empty());
    tree.file("a/b/c/readme.txt");
    tree.folder("d/e");
    EXPECT_TRUE(walk(tree.root()).empty());
}

// ---- what cannot be listed -----------------------------------------------------

TEST(LibraryFolderWalk, SubFolderWithoutReadAccessIsPassedOver) {
    TempTree tree;
    tree.file("a.qm3d");
    tree.file("locked/hidden.qm3d");
    tree.file("locked/deeper/hidden.qm3d");
    tree.file("z/z.qm3d");
    // The mode is cleared on the folder; the child runs unprivileged, because root would read the
    // folder anyway.
    ASSERT_EQ(chmod(tree.at("locked").c_str(), 0), 0);
    const std::string result = in_child(
        [&] {
            std::vector<ModelEntry> list;
            if (auto error = collect_model_files(tree.root(), list)) return *error;
            std::vector<std::string> paths = relative_paths(list);
            std::sort(paths.begin(), paths.end());
            std::string text;
            for (const auto& p : paths) text += p + ";";
            return text;
        },
        true);
    // The mode is restored once the child has returned. Only the unreadable folder and what lies
    // below it are missing from the result.
    chmod(tree.at("locked").c_str(), 0755);
    EXPECT_EQ(result, "a.qm3d;z/z.qm3d;");
}

// When the root itself cannot be read, the scan fails with the system's text rather than giving an
// empty list.
TEST(LibraryFolderWalk, RootWithoutReadAccessFailsTheScan) {
    TempTree tree;
    tree.file("models/a.qm3d");
    ASSERT_EQ(chmod(tree.at("models").c_str(), 0), 0);
    const std::string result = in_child([&] { return outcome_text(scan_models(tree.at("models"))); }, true);
    chmod(tree.at("models").c_str(), 0755);
    EXPECT_EQ(result, "error: Could not read folder: Permission denied (os error 13)");
}

// ---- scan_models ---------------------------------------------------------------

TEST(LibraryScanModels, FolderThatIsNotThere) {
    TempTree tree;
    tree.file("file.qm3d");
    tree.folder("gone");
    fs::remove(tree.at("gone"));
    tree.link(tree.at("nowhere"), "dangling");
    tree.link(tree.at("file.qm3d"), "to_file");
    // A file, a removed folder, the empty text, a dangling link, a link to a file, a path through
    // a file, and a path with an embedded NUL all get the same answer. The NUL case shows the text
    // is not cut at the NUL, since the part before it is a folder that exists.
    for (const std::string& folder : {tree.at("file.qm3d"), tree.at("gone"), ""s, tree.at("dangling"), tree.at("to_file"),
                                     tree.at("file.qm3d/x"), tree.root() + "\0/elsewhere"s}) {
        const auto outcome = scan_models(folder);
        EXPECT_FALSE(outcome.ok()) << folder;
        EXPECT_EQ(outcome.error, "That models folder no longer exists.") << folder;
    }
}

TEST(LibraryScanModels, LinkToAFolderIsScanned) {
    TempTree tree;
    tree.file("real/b.qm3d");
    tree.file("real/A.qm3d");
    tree.link(tree.at("real"), "link");
    // The scan follows a root link, and the entries are sorted, with "A.qm3d" before "b.qm3d".
    const auto outcome = scan_models(tree.at("link"));
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    ASSERT_EQ(outcome.value->size(), 2u);
    EXPECT_EQ((*outcome.value)[0].path, tree.at("link/A.qm3d"));
    EXPECT_EQ((*outcome.value)[1].path, tree.at("link/b.qm3d"));
}

// Folders of a thousand empty models, named so that the sort moves most of them.
void make_many_models(const TempTree& tree, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string folder = "set " + std::to_string(i / 1000);
        if (i % 1000 == 0) tree.folder(folder);
        // The numbers are scattered by multiplying by 7919 modulo count, and every third name
        // starts with a capital, so sorting moves most entries.
        const std::string name = (i % 3 == 0 ? "Model " : "model ") + std::to_string((i * 7919) % count) + ".qm3d";
        const int fd = open(tree.at(folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot make " + name);
        close(fd);
    }
}

// A folder of 60,000 models, as large as one whose scan used to end the
// process when 8 thread starts were left to it on 8 cores: its sort runs in
// parts side by side. Made once for the suite.
class LibraryLargeScanTest : public ::testing::Test {
protected:
    // Made once for the suite, since 60,000 files take long to create.
    static void SetUpTestSuite() {
        tree_ = new TempTree;
        make_many_models(*tree_, 60'000);
    }
    static void TearDownTestSuite() { delete tree_; }
    static const std::string& root() { return tree_->root(); }

private:
    static inline TempTree* tree_ = nullptr;
};

// One starter serves the walk and the sort: the list is the same whichever start fails first.
TEST_F(LibraryLargeScanTest, ListedAlikeWhicheverThreadStartFails) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the walk and the sort start no thread on one core";
    test::ThreadBudget unlimited;
    // unlimited counts the starts the whole scan tries; walk_only counts those of the walk alone.
    // More starts in the first shows the sort starts threads through the same starter.
    const auto all = scan_models(root(), unlimited.starter());
    ASSERT_TRUE(all.ok()) << all.error;
    ASSERT_EQ(all.value->size(), 60'000u);
    test::ThreadBudget walk_only;
    std::vector<ModelEntry> walked;
    collect_model_files(root(), walked, {}, walk_only.starter());
    ASSERT_GT(unlimited.tried(), walk_only.tried()) << "the sort starts threads through the scan's starter";

    // Each budget below the full count makes a different start fail first. The list must be the
    // same every time, and at least one start beyond the budget must have been tried.
    for (std::size_t budget = 0; budget < unlimited.tried(); ++budget) {
        test::ThreadBudget starts(budget);
        const auto outcome = scan_models(root(), starts.starter());
        ASSERT_TRUE(outcome.ok()) << budget << " starts: " << outcome.error;
        EXPECT_TRUE(*outcome.value == *all.value) << budget << " starts";
        EXPECT_GT(starts.tried(), budget);
    }
}

// The system's own refusal: with the process limit at one no thread starts;
// a few more let some start, and the walk's have ended before the sort's start.
TEST_F(LibraryLargeScanTest, ThreadLimitLeavesTheScanToTheThreadsThatStart) {
    const auto expected = scan_models(root());
    ASSERT_TRUE(expected.ok()) << expected.error;
    // From one to four processes allowed, in an unprivileged child, the scan must succeed with the
    // same list, whichever threads managed to start.
    for (rlim_t processes = 1; processes <= 4; ++processes) {
        const std::string result = in_child(
            [&] {
                const rlimit limit{processes, processes};
                if (setrlimit(RLIMIT_NPROC, &limit) != 0) return "setrlimit failed"s;
                const auto outcome = scan_models(root());
                if (!outcome.ok()) return "error: " + outcome.error;
                return *outcome.value == *expected.value ? "the same list"s : "another list"s;
            },
            true);
        EXPECT_EQ(result, "the same list") << processes << " processes";
    }
}

struct ScanAnswer {
    TempTree tree;
    bridge::Answer answer;
    std::string expected;  // the compact JSON text that the page must receive
};

class NoPicker : public FolderPicker {
public:
    std::optional<std::string> pick_folder(std::string_view) override { return std::nullopt; }
};

// After the EXPECTs have recorded a missing answer, a default Answer is returned so the test can
// go on.
bridge::Answer dispatch(const std::string& name, json args) {
    NoPicker picker;
    std::vector<bridge::Answer> answers;
    bridge::CommandCall call(name, std::move(args), [&](bridge::Answer a) { answers.push_back(std::move(a)); });
    EXPECT_TRUE(dispatch_command(call, picker));
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? bridge::Answer{} : answers[0];
}

void scan_sample(ScanAnswer& s) {
    // Modification time 1600000000 seconds plus 5 nanoseconds, so the whole-second value in the
    // answer is exactly 1600000000.
    const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 5}};
    s.tree.file("b.qm3d", "abc");
    s.tree.file("sub/A \"quoted\".qm3d", "{}");
    s.tree.file("sub/C.QM3D");
    s.tree.file("skip.txt");
    for (const char* f : {"b.qm3d", "sub/A \"quoted\".qm3d", "sub/C.QM3D"})
        utimensat(AT_FDCWD, s.tree.at(f).c_str(), times, 0);
    const std::string r = s.tree.root();
    // Entries sorted without regard to letter case (A, b, C), quotes escaped, sizes 2, 3 and 0,
    // and skip.txt left out.
    s.expected = "[{\"name\":\"A \\\"quoted\\\".qm3d\",\"path\":\"" + r +
                 "/sub/A \\\"quoted\\\".qm3d\",\"relative_path\":\"sub/A \\\"quoted\\\".qm3d\",\"size\":2,\"modified\":1600000000},"
                 "{\"name\":\"b.qm3d\",\"path\":\"" + r + "/b.qm3d\",\"relative_path\":\"b.qm3d\",\"size\":3,\"modified\":1600000000},"
                 "{\"name\":\"C.QM3D\",\"path\":\"" + r + "/sub/C.QM3D\",\"relative_path\":\"sub/C.QM3D\",\"size\":0,\"modified\":1600000000}]";
    s.answer = dispatch("scan_models", {{"folder", r}});
}

TEST(LibraryScanModels, AnswerIsTheSortedListOfEntries) {
    ScanAnswer s;
    scan_sample(s);
    EXPECT_TRUE(s.answer.ok());
    // Converted to unordered json, so only the content is compared here.
    EXPECT_EQ(json(s.answer.value()), json::parse(s.expected));  // whatever the key order
}

// The page receives the answer as the text that the bridge writes.
TEST(LibraryScanModels, AnswerWritesTheKeysInRecordOrder) {
    ScanAnswer s;
    scan_sample(s);
    // Dumped compactly without ASCII escaping, the text must match exactly, key order included.
    EXPECT_EQ(s.answer.value().dump(-1, ' ', false), s.expected);
}

TEST(LibraryScanModels, FolderWithoutModelsAnswersAnEmptyArray) {
    TempTree tree;
    tree.file("notes.txt");
    const auto answer = dispatch("scan_models", {{"folder", tree.root()}});
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().dump(), "[]");
    // A file given as the folder answers as a folder that is not there.
    EXPECT_EQ(dispatch("scan_models", {{"folder", tree.at("notes.txt")}}).value(), answer_json("That models folder no longer exists."));
}

// ---- read_model_text -------------------------------------------------------------

struct ContentCase {
    std::string label;
    std::string bytes;
    std::optional<std::string> text;  // nothing: not UTF-8
};
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.label; }

class LibraryReadContentTest : public ::testing::TestWithParam<ContentCase> {};

// Valid UTF-8 comes back byte for byte, with the byte order mark, CR, LF and NUL kept. Anything
// else is refused with one fixed text, not decoded another way.
TEST_P(LibraryReadContentTest, TextExactlyAsStored) {
    const auto& c = GetParam();
    TempTree tree;
    tree.file("m.qm3d", c.bytes);
    const auto answer = dispatch("read_model_text", {{"path", tree.at("m.qm3d")}});
    if (c.text) {
        EXPECT_TRUE(answer.ok());
        EXPECT_EQ(answer.value(), answer_json(*c.text));
    } else {
        EXPECT_FALSE(answer.ok());
        EXPECT_EQ(answer.value(), answer_json("Could not read model: stream did not contain valid UTF-8"));
    }
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryReadContentTest, ::testing::Values(
    ContentCase{"Json", R"({"format":"Quillmoor3DNativeRig","version":3})", R"({"format":"Quillmoor3DNativeRig","version":3})"},
    ContentCase{"ByteOrderMarkKept", "\xEF\xBB\xBF{}", "\uFEFF{}"},
    ContentCase{"Empty", "", ""},
    ContentCase{"LineEndsAndNulUnchanged", "a\r\nb\rc\n\0d"s, "a\r\nb\rc\n\0d"s},
    ContentCase{"NonAscii", "{\"name\":\"Жар 中文 😀\"}", "{\"name\":\"Жар 中文 😀\"}"},
    ContentCase{"LargerThanOneRead", std::string(3 * 1024 * 1024 + 7, 'x'), std::string(3 * 1024 * 1024 + 7, 'x')},
    ContentCase{"Utf16WithByteOrderMark", "\xFF\xFE{\0}\0"s, std::nullopt},
    ContentCase{"LegacyCodePage", "caf\xE9", std::nullopt},
    ContentCase{"TruncatedAtTheEnd", "ok \xE2\x82", std::nullopt},
    ContentCase{"EncodedSurrogate", "\xED\xA0\x80", std::nullopt},
    ContentCase{"Overlong", "\xC0\xAF", std::nullopt}),
    [](const auto& info) { return info.param.label; });

TEST(LibraryReadModelText, SystemFailures) {
    TempTree tree;
    tree.file("file.txt", "x");
    tree.folder("folder.qm3d");
    // The empty path and a path with an embedded NUL are separate cases: the NUL is reported as an
    // invalid argument, not cut off.
    const std::vector<std::pair<std::string, std::string>> cases{
        {tree.at("missing.qm3d"), "No such file or directory (os error 2)"},
        {"", "No such file or directory (os error 2)"},
        {tree.at("folder.qm3d"), "Is a directory (os error 21)"},
        {tree.at("file.txt/m.qm3d"), "Not a directory (os error 20)"},
        {tree.at("file.txt") + "\0.qm3d"s, "Invalid argument (os error 22)"},
    };
    for (const auto& [path, description] : cases) {
        const auto outcome = read_model_text(path);
        EXPECT_FALSE(outcome.ok()) << path;
        EXPECT_EQ(outcome.error, "Could not read model: " + description) << path;
    }
}

// The extension is not checked when reading, so any file is read.
TEST(LibraryReadModelText, AnyFileIsRead) {
    TempTree tree;
    tree.file("notes.txt", "plain");
    EXPECT_EQ(read_model_text(tree.at("notes.txt")).value, "plain");
}

TEST(LibraryReadModelText, FileWithoutReadAccess) {
    TempTree tree;
    tree.file("locked.qm3d", "{}");
    ASSERT_EQ(chmod(tree.at("locked.qm3d").c_str(), 0), 0);
    // Run unprivileged, because root could read the locked file anyway.
    const std::string result = in_child(
        [&] {
            const auto outcome = read_model_text(tree.at("locked.qm3d"));
            return outcome.ok() ? *outcome.value : outcome.error;
        },
        true);
    EXPECT_EQ(result, "Could not read model: Permission denied (os error 13)");
}

// A named pipe that no one writes to is read as empty text instead of blocking the call.
TEST(LibraryReadModelText, PipeWithoutWriterDoesNotHang) {
    TempTree tree;
    ASSERT_EQ(mkfifo(tree.at("pipe.qm3d").c_str(), 0644), 0);
    const auto outcome = read_model_text(tree.at("pipe.qm3d"));
    EXPECT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(outcome.value.value_or("?"), "");
}

}  // namespace
}  // namespace qm::library
