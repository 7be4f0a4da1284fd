// Making the download folder, and why it cannot be made.
#include "downloads/download_folder.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::downloads {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

// Gives the error text of making the folder, or "" when the folder is made or already there.
std::string cause_of_making(const std::string& folder) {
    try {
        make_download_folder(folder);
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

// An existing folder keeps its files, missing parents are made, and a link to an existing folder
// counts as the folder.
TEST(MakeDownloadFolder, MakesWhatIsMissingAndKeepsWhatIsThere) {
    TempTree home;
    home.file("Downloads/Fox.stl", "fox");
    EXPECT_EQ(cause_of_making(home.at("Downloads")), "");
    EXPECT_EQ(cause_of_making(home.at("new/Downloads")), "");
    EXPECT_TRUE(fs::is_directory(home.at("new/Downloads")));
    home.folder("elsewhere");
    home.link(home.at("elsewhere"), "linked");
    EXPECT_EQ(cause_of_making(home.at("linked")), "");
    EXPECT_TRUE(fs::exists(home.at("Downloads/Fox.stl")));
}

// A dangling link as the folder is reported with the link and its target, and nothing is made at
// the target. A dangling link among the parents names that parent and its target as stored, here
// the relative "gone". A plain file in the way gives the filesystem library's own error text.
TEST(MakeDownloadFolder, NamesALinkToNothingAndWhereItPoints) {
    TempTree home;
    home.link(home.at("unmounted/share"), "Downloads");
    home.link("gone", "above");
    home.file("a file", "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {home.at("Downloads"),
         "the download folder " + home.at("Downloads") + " is a link to nothing (it points to " +
             home.at("unmounted/share") + ")"},
        {home.at("above/Downloads"),
         "the download folder " + home.at("above/Downloads") + " cannot be made: " + home.at("above") +
             " is a link to nothing (it points to gone)"},
        {home.at("a file"),
         "filesystem error: cannot create directories: Not a directory [" + home.at("a file") + "]"},
    };
    for (const auto& [folder, cause] : cases) EXPECT_EQ(cause_of_making(folder), cause) << folder;
    // The dangling link's target folder must not have been created.
    EXPECT_FALSE(fs::exists(home.at("unmounted")));
}

}  // namespace
}  // namespace qm::downloads
