// Times scan_models (folder check, walk and sort) against GNU find listing
// the same tree: 20,000 files in 2,000 folders under a temporary folder.
#include "library/folder_walk.h"
#include "library/model_entry.h"
#include "library/scan_models.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTopFolders = 50;
constexpr int kSubFoldersEach = 39;  // 50 + 50 * 39 = 2,000 folders
constexpr int kFilesPerFolder = 10;  // 20,000 files, 14,000 of them models
constexpr int kRepetitions = 15;

// Seven models and three other files per folder, names in mixed case and
// partly beyond ASCII so that the sort's full lower-casing is exercised.
void fill_folder(const fs::path& folder, int serial) {
    fs::create_directories(folder);
    const std::string n = std::to_string(serial);
    const std::vector<std::string> names{
        "Robot_" + n + ".qm3d", "hero " + n + ".QM3D", "Éclair-" + n + ".qm3d", "ΟΔΟΣ " + n + ".qm3d",
        "model" + n + ".Qm3D", "zebra_" + n + ".qm3d", "Istanbul" + n + ".qm3d",
        "texture" + n + ".png", "notes" + n + ".txt", "backup" + n + ".qm3d.bak"};
    for (const auto& name : names) std::ofstream(folder / name) << "{\"format\":\"Quillmoor3DNativeRig\"}";
}

fs::path make_tree() {
    std::string pattern = (fs::temp_directory_path() / "qm-scan-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const fs::path root = pattern;
    int serial = 0;
    for (int t = 0; t < kTopFolders; ++t) {
        const fs::path top = root / ("Collection " + std::to_string(t));
        fill_folder(top, serial++);
        for (int s = 0; s < kSubFoldersEach; ++s) fill_folder(top / ("set_" + std::to_string(s)), serial++);
    }
    return root;
}

double time_scan(const std::string& root, std::size_t& found) {
    const auto start = Clock::now();
    const auto outcome = qm::library::scan_models(root);
    const auto stop = Clock::now();
    if (!outcome.ok()) {
        std::fprintf(stderr, "scan_models failed: %s\n", outcome.error.c_str());
        std::exit(1);
    }
    found = outcome.value->size();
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

double time_walk(const std::string& root) {
    std::vector<qm::library::ModelEntry> list;
    const auto start = Clock::now();
    if (qm::library::collect_model_files(root, list)) std::exit(1);
    const auto stop = Clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

double time_json(const std::string& root) {
    const auto outcome = qm::library::scan_models(root);
    const auto start = Clock::now();
    std::string text;
    text.reserve(qm::library::model_list_size(*outcome.value));
    qm::library::serialize_model_list(*outcome.value, text);
    const auto stop = Clock::now();
    if (text.size() < 2) std::exit(1);
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const fs::path root = make_tree();
    const std::string root_text = root.string();

    std::size_t found = 0;
    time_scan(root_text, found);  // warm the caches for both
    time_find(root_text);

    std::vector<double> scans, finds, walks, jsons;
    for (int i = 0; i < kRepetitions; ++i) {
        scans.push_back(time_scan(root_text, found));
        finds.push_back(time_find(root_text));
        walks.push_back(time_walk(root_text));
        jsons.push_back(time_json(root_text));
    }
    const double scan = median(scans), find = median(finds);
    std::printf("tree: %d folders, %d files, %zu models; %d repetitions, medians\n",
                kTopFolders * (1 + kSubFoldersEach), kTopFolders * (1 + kSubFoldersEach) * kFilesPerFolder, found,
                kRepetitions);
    std::printf("scan_models         %8.2f ms\n", scan);
    std::printf("find -iname *.qm3d  %8.2f ms (includes starting the process)\n", find);
    std::printf("ratio scan/find     %8.2f\n", scan / find);
    std::printf("  of which the walk %8.2f ms\n", median(walks));
    std::printf("JSON answer (not in scan_models) %8.2f ms\n", median(jsons));

    fs::remove_all(root);
    return 0;
}
