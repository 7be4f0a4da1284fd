// Times the models folder walk with one worker and with the default workers
// against GNU find listing the same tree: 20,000 and 200,000 files (ten to a
// folder) and a chain 5,000 folders deep, warm and, when run as root, cold
// (the page cache dropped before every round of each). Rounds alternate
// between the three; medians are printed with the machine's load, and the
// default workers against find are appended as rows of the benchmark table to
// the file named by BENCH_ROWS when it is set (bench/support/table.ts).
#include "library/folder_walk.h"
#include "library/model_entry.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path temporary_folder(const std::string& label) {
    std::string pattern = (fs::temp_directory_path() / ("qm-scan-bench-" + label + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// `files` files, ten to a folder under fifty collections: seven models and
// three other files, names in mixed case and partly beyond ASCII.
fs::path make_tree(int files) {
    const fs::path root = temporary_folder(std::to_string(files));
    for (int folder = 0; folder * 10 < files; ++folder) {
        const fs::path dir = root / ("Collection " + std::to_string(folder % 50)) / ("set_" + std::to_string(folder));
        fs::create_directories(dir);
        const std::string n = std::to_string(folder);
        const std::vector<std::string> names{
            "Robot_" + n + ".qm3d", "hero " + n + ".QM3D", "Éclair-" + n + ".qm3d", "ΟΔΟΣ " + n + ".qm3d",
            "model" + n + ".Qm3D", "zebra_" + n + ".qm3d", "Istanbul" + n + ".qm3d",
            "texture" + n + ".png", "notes" + n + ".txt", "backup" + n + ".qm3d.bak"};
        for (const auto& name : names) std::ofstream(dir / name) << "{}";
    }
    return root;
}

// Folders named "d", `depth` deep, made through descriptors (the paths pass
// PATH_MAX); a model at the bottom.
fs::path make_chain(int depth) {
    const fs::path root = temporary_folder("chain");
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        mkdirat(fd, "d", 0755);
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    if (fd < 0) {
        std::perror("chain");
        std::exit(1);
    }
    close(openat(fd, "deep.qm3d", O_CREAT | O_WRONLY, 0644));
    close(fd);
    return root;
}

void remove_tree(const fs::path& root) {
    const std::string command = "rm -rf -- '" + root.string() + "'";  // copes with the chain's depth
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root.c_str());
}

bool drop_page_cache() {
    sync();
    std::ofstream control("/proc/sys/vm/drop_caches");
    control << "3\n";
    return static_cast<bool>(control.flush());
}

double time_walk(const std::string& root, std::size_t threads, std::size_t& found) {
    std::vector<qm::library::ModelEntry> list;
    const auto start = Clock::now();
    if (auto error = qm::library::collect_model_files(root, list, {.threads = threads})) {
        std::fprintf(stderr, "walk failed: %s\n", error->c_str());
        std::exit(1);
    }
    const auto stop = Clock::now();
    found = list.size();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

double time_find(const std::string& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string find = "find", name = "-iname", pattern = "*.qm3d", dir = root;
    char* argv[] = {find.data(), dir.data(), name.data(), pattern.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) {
        std::perror("posix_spawnp find");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto stop = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "find failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string load() {
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one;
}

// One row: one worker, the default workers and find, rounds alternating.
void measure(const char* tree, const fs::path& root, bool cold, int rounds) {
    const std::string text = root.string();
    std::vector<double> one, all, find;
    std::size_t found = 0;
    const auto round = [&](const std::function<double()>& body, std::vector<double>& into) {
        if (cold) drop_page_cache();
        into.push_back(body());
    };
    if (!cold) time_walk(text, 1, found);  // warms the caches
    for (int r = 0; r < rounds; ++r) {
        round([&] { return time_walk(text, 1, found); }, one);
        round([&] { return time_walk(text, 0, found); }, all);
        round([&] { return time_find(text); }, find);
    }
    std::printf("%-16s %-5s %6zu %9.1f ms %9.1f ms %9.1f ms %7.2f %7.2f   %s\n", tree, cold ? "cold" : "warm", found,
                median(one), median(all), median(find), median(one) / median(all), median(all) / median(find),
                load().c_str());
    std::fflush(stdout);
    if (const char* rows = std::getenv("BENCH_ROWS"); rows != nullptr && *rows != '\0') {
        std::ofstream out(rows, std::ios::app);
        out << "{\"benchmark\":\"scan_models_bench\",\"measure\":\"folder walk, default workers, " << tree << ", "
            << (cold ? "cold" : "warm") << " cache\",\"unit\":\"ms\",\"program\":" << median(all)
            << ",\"peerName\":\"find -iname\",\"peer\":" << median(find) << ",\"aim\":\"<= 1.0\"}\n";
        if (!out) std::fprintf(stderr, "could not append to %s\n", rows);
    }
}

}  // namespace

int main() {
    const bool can_drop = geteuid() == 0 && drop_page_cache();
    std::printf("walk: one worker against the default (%u hardware threads, at most 8); medians\n",
                std::thread::hardware_concurrency());
    std::printf("%-16s %-5s %6s %12s %12s %12s %7s %7s   %s\n", "tree", "cache", "models", "one worker", "default",
                "find", "one/def", "def/find", "load");
    struct Tree {
        const char* label;
        std::function<fs::path()> make;
        int warm_rounds, cold_rounds;
    };
    const std::vector<Tree> trees{
        {"20,000 files", [] { return make_tree(20'000); }, 9, 5},
        {"200,000 files", [] { return make_tree(200'000); }, 5, 3},
        {"chain 5,000 deep", [] { return make_chain(5'000); }, 9, 5},
    };
    for (const Tree& tree : trees) {
        const fs::path root = tree.make();
        measure(tree.label, root, false, tree.warm_rounds);
        if (can_drop) measure(tree.label, root, true, tree.cold_rounds);
        remove_tree(root);
    }
    if (!can_drop) std::printf("cold rows need root, to drop the page cache\n");
    return 0;
}
