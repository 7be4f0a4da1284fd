// Names of downloads in the download folder: the safe name, the numbered and
// shortened candidates, the reservation, and the check for room.
#include "downloads/download_names.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <string>

namespace qm::downloads {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

TEST(SafeDownloadName, LastSegmentNeverEmptyOrDots) {
    const std::pair<std::string, std::string> cases[] = {
        {"Quillmoor3D_Fox_Fox.stl", "Quillmoor3D_Fox_Fox.stl"},
        {"../../etc/passwd", "passwd"},
        {"a\\b\\c.zip", "c.zip"},
        {std::string("x\0y.stl", 7), "xy.stl"},
        {"", "download"},
        {".", "download"},
        {"dir/..", "download"},
        {"ends/", "download"},
    };
    for (const auto& [suggested, safe] : cases) EXPECT_EQ(safe_download_name(suggested), safe) << suggested;
}

struct NumberedCase {
    std::string label;
    std::string name;
    unsigned n;
    std::size_t max_bytes;
    std::string expected;
};

TEST(NumberedDownloadName, NumbersAndShortensKeepingTheExtension) {
    const std::string stem417(413, 'a');  // with ".stl": the 417 bytes of a long model name's export
    const std::string e_acute = "\xC3\xA9";
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += e_acute;
    const std::vector<NumberedCase> cases = {
        {"fits", "Fox.stl", 0, 255, "Fox.stl"},
        {"clash", "Fox.stl", 2, 255, "Fox (2).stl"},
        {"no extension", "README", 1, 255, "README (1)"},
        {"dot file", ".profile", 1, 255, ".profile (1)"},
        {"two dots", "a.tar.gz", 1, 255, "a.tar (1).gz"},
        {"too long", stem417 + ".stl", 0, 255, std::string(251, 'a') + ".stl"},
        {"too long, clash", stem417 + ".stl", 12, 255, std::string(246, 'a') + " (12).stl"},
        {"too long ZIP", stem417 + ".zip", 0, 143, std::string(139, 'a') + ".zip"},
        // 2-byte characters are never split: 125 of them fill 250 of the 251 bytes.
        {"characters kept whole", accents + ".stl", 0, 255, accents.substr(0, 250) + ".stl"},
        {"long extension is no extension", "a." + std::string(300, 'x'), 0, 255, "a." + std::string(253, 'x')},
        {"limit below the floor", stem417 + ".stl", 0, 10, std::string(36, 'a') + ".stl"},
        // Bytes that are no UTF-8 are cut where the limit falls, not backed over (to "..").
        {"stray continuation bytes", "..\x82" + std::string(140, '\xA2'), 0, 40, "..\x82" + std::string(37, '\xA2')},
    };
    for (const NumberedCase& c : cases) {
        const std::string name = numbered_download_name(c.name, c.n, c.max_bytes);
        EXPECT_EQ(name, c.expected) << c.label;
        EXPECT_LE(name.size(), std::max<std::size_t>(c.max_bytes, 40)) << c.label;
        if (g_utf8_validate(c.name.data(), static_cast<gssize>(c.name.size()), nullptr)) {
            EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) << c.label;
        }
    }
}

TEST(ReserveDownloadPath, LandsLongNamesAndNumbersClashes) {
    TempTree folder;
    const std::string long_name = std::string(413, 'b') + ".stl";
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(reserve_download_path(folder.root(), long_name).filename().string());
    for (const char* short_name : {"Fox.stl", "Fox.stl"})
        names.push_back(reserve_download_path(folder.root(), short_name).filename().string());

    const std::size_t limit = max_file_name_bytes(folder.root());
    ASSERT_GE(limit, 40u);
    EXPECT_EQ(names[0], std::string(limit - 4, 'b') + ".stl");
    EXPECT_EQ(names[1], std::string(limit - 8, 'b') + " (1).stl");
    EXPECT_EQ(names[2], std::string(limit - 8, 'b') + " (2).stl");
    EXPECT_EQ(names[3], "Fox.stl");
    EXPECT_EQ(names[4], "Fox (1).stl");
    for (const std::string& name : names) {
        EXPECT_TRUE(fs::is_regular_file(folder.at(name))) << name;
        EXPECT_EQ(fs::file_size(folder.at(name)), 0u) << name;
    }
}

TEST(ReserveDownloadPath, FailsWithTheCause) {
    TempTree folder;
    try {
        reserve_download_path(folder.at("gone"), "Fox.stl");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "cannot create " + folder.at("gone/Fox.stl") + ": No such file or directory");
    }
}

TEST(SpaceProblem, NamesTheCauseAndLeavesNothingBehind) {
    TempTree folder;
    EXPECT_EQ(space_problem(folder.root(), 0), std::nullopt);
    EXPECT_EQ(space_problem(folder.root(), 4096), std::nullopt);
    // More than any file system here holds.
    const auto full = space_problem(folder.root(), std::uintmax_t{1} << 62);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->rfind(folder.root() + " has no room for 4611686018427387904 bytes: ", 0), 0u) << *full;
    EXPECT_TRUE(fs::is_empty(folder.root()));
    EXPECT_EQ(space_problem(folder.at("gone"), 1),
              "cannot create a file in " + folder.at("gone") + ": No such file or directory");
}

}  // namespace
}  // namespace qm::downloads
