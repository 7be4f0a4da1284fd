/*
 * Gives a test its own fresh folder under the system temporary folder, made by mkdtemp and removed
 * with all its contents when the TempTree is destroyed. Helpers make folders, files with given
 * bytes and symbolic links at paths relative to that root. Copying is deleted, so only one object
 * removes a given tree.
 */
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

namespace qm::test {

namespace fs = std::filesystem;

// A folder under the system's temporary folder, removed with everything in it.
class TempTree {
public:
    TempTree() {
        // mkdtemp replaces the six X characters in place, so pattern holds the created path
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "qm-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        chmod(root_.c_str(), 0755);  // reachable by a test's unprivileged child process
    }
    ~TempTree() {
        // rm copes with trees deeper than PATH_MAX.
        const std::string command = "rm -rf -- '" + root_ + "'";
        // A failed removal is reported as a test failure, because a destructor should not throw.
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << root_;
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string at(std::string_view relative) const { return root_ + "/" + std::string(relative); }

    void folder(std::string_view relative) const { fs::create_directories(at(relative)); }
    void file(std::string_view relative, std::string_view content = {}) const {
        const fs::path path = at(relative);
        // Missing parent folders are made first; empty content gives an empty file.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    void link(const std::string& target, std::string_view relative) const {
        // The target is stored as given, so it may be relative to the link's folder or name
        // nothing that exists.
        if (symlink(target.c_str(), at(relative).c_str()) != 0) throw std::runtime_error("symlink failed");
    }

private:
    std::string root_;
};

}  // namespace qm::test
