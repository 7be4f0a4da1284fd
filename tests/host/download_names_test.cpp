// Names of downloads in the download folder: the safe name, the numbered and
// shortened candidates, the reservation under an unfinished name, the rename
// to the final name (where the file system cannot rename without replacing
// too, and where it fails), and the check for room.
#include "downloads/download_names.h"
#include "temp_tree.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qm::downloads {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

// Only the last segment after a slash or backslash is kept, and NUL bytes are dropped. A name that
// comes out empty, "." or ".." becomes "download".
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

// An n of 0 means no number; max_bytes is the byte limit of the result.
struct NumberedCase {
    std::string label;
    std::string name;
    unsigned n;
    std::size_t max_bytes;
    std::string expected;
};

// The number goes in as " (n)" before the last extension, and a name starting with a dot has no
// extension. Worked: 413 a's plus ".stl" is 417 bytes. Under 255 the stem keeps 255 − 4 = 251
// bytes, with " (12)" it keeps 255 − 4 − 5 = 246, and under 143 it keeps 139. A limit below 40
// still gives 40 bytes (36 + 4).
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
    // Besides the exact name, each result must stay within the larger of the limit and 40, the
    // floor the "limit below the floor" case shows; the stray-byte case is exactly 3 + 37 = 40
    // bytes. Valid UTF-8 input must also give valid UTF-8 output, checked with glib.
    for (const NumberedCase& c : cases) {
        const std::string name = numbered_download_name(c.name, c.n, c.max_bytes);
        EXPECT_EQ(name, c.expected) << c.label;
        EXPECT_LE(name.size(), std::max<std::size_t>(c.max_bytes, 40)) << c.label;
        if (g_utf8_validate(c.name.data(), static_cast<gssize>(c.name.size()), nullptr)) {
            EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) << c.label;
        }
    }
}

// Reads a whole file as bytes for content checks.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Lists only the folder's top level, sorted so comparisons do not depend on directory order.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the bytes of a download into its unfinished file, as the web view does.
void write_unfinished(const DownloadReservation& reservation, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the caller finishes the download.
    std::ofstream(reservation.unfinished_path(), std::ios::binary) << bytes;
}

std::string unfinished_name(const DownloadReservation& reservation) {
    return reservation.unfinished_path().filename().string();
}

// Makes three reservations of one long name and two of "Fox.stl". Reserving does not number a name
// that only another reservation holds. So all reservations of one name share an unnumbered final
// name and differ only in the token of their unfinished names.
TEST(ReserveDownload, GivesEachDownloadAnUnfinishedNameOfItsOwn) {
    TempTree folder;
    const std::string long_name = std::string(413, 'b') + ".stl";
    std::vector<DownloadReservation> taken;
    for (int i = 0; i < 3; ++i) taken.push_back(reserve_download(folder.root(), long_name));
    for (const char* short_name : {"Fox.stl", "Fox.stl"}) taken.push_back(reserve_download(folder.root(), short_name));

    // The unfinished name fits the file system: the final name leaves room for the token and ".part".
    const std::size_t limit = max_file_name_bytes(folder.root());
    // The unfinished name is the final name plus ".", a six-character alphanumeric token and
    // ".part", 12 bytes in all. The final stem is limit − 16 bytes, so with ".stl" the unfinished
    // name is exactly the limit: 239 + 4 + 12 = 255 for a 255-byte limit. A limit of at least 52
    // keeps the final name at 40 bytes or more (52 − 12).
    ASSERT_GE(limit, 52u);
    const std::string stem(limit - 16, 'b');
    const std::vector<std::string> finals = {stem + ".stl", stem + ".stl", stem + ".stl", "Fox.stl", "Fox.stl"};
    std::vector<std::string> unfinished;
    for (std::size_t i = 0; i < finals.size(); ++i) {
        EXPECT_EQ(taken[i].final_path(), folder.at(finals[i])) << i;
        const std::string name = unfinished_name(taken[i]);
        ASSERT_EQ(name.size(), finals[i].size() + 12) << name;
        EXPECT_EQ(name.substr(0, finals[i].size() + 1), finals[i] + ".") << name;
        // The first non-alphanumeric character after the "." must be at offset +7. So the token is
        // exactly six characters, followed by the dot of ".part".
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                                         finals[i].size() + 1),
                  finals[i].size() + 7)
            << name;
        EXPECT_TRUE(name.ends_with(".part")) << name;
        EXPECT_LE(name.size(), limit) << i;
        // Nothing stands under the final name until the download is whole.
        EXPECT_FALSE(fs::exists(fs::symlink_status(taken[i].final_path()))) << i;
        EXPECT_TRUE(fs::is_regular_file(taken[i].unfinished_path())) << i;
        EXPECT_EQ(fs::file_size(taken[i].unfinished_path()), 0u) << i;
        unfinished.push_back(name);
    }
    // Sorted so adjacent_find catches any two equal names. The folder must then hold exactly these
    // unfinished files and nothing else.
    std::sort(unfinished.begin(), unfinished.end());
    EXPECT_EQ(std::adjacent_find(unfinished.begin(), unfinished.end()), unfinished.end());
    EXPECT_EQ(names_in(folder.root()), unfinished);
}

// A regular file and a dangling link both make a final name taken. A leftover "Fox (2).stl.part"
// does not, so the reservation gets number 2 and leaves all three entries untouched.
TEST(ReserveDownload, SkipsACandidateWhoseFinalNameIsTaken) {
    TempTree folder;
    folder.file("Fox.stl", "a finished download");
    folder.link("nowhere", "Fox (1).stl");
    folder.file("Fox (2).stl.part", "cut short by a crash");
    const DownloadReservation reservation = reserve_download(folder.root(), "Fox.stl");
    EXPECT_EQ(reservation.number, 2u);
    EXPECT_EQ(read_file(folder.at("Fox.stl")), "a finished download");
    EXPECT_EQ(read_file(folder.at("Fox (2).stl.part")), "cut short by a crash");
}

TEST(ReserveDownload, FailsWithTheCause) {
    TempTree folder;
    try {
        // The folder is missing, so creating the unfinished file fails, and the message names the
        // final path.
        reserve_download(folder.at("gone"), "Fox.stl");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot create the unfinished file of " + folder.at("gone/Fox.stl") + ": No such file or directory");
    }
}

// Numbers are chosen at finish time, not at reservation. The second Cat reservation finishes first
// and takes "Cat (1).stl", because another program now has "Cat.stl", and its number is updated on
// the reservation. Nothing under an existing name is overwritten.
TEST(FinishDownload, RenamesTheWholeFileAndNeverReplacesOne) {
    TempTree folder;
    DownloadReservation alone = reserve_download(folder.root(), "Fox.stl");
    DownloadReservation first_cat = reserve_download(folder.root(), "Cat.stl");
    DownloadReservation second_cat = reserve_download(folder.root(), "Cat.stl");
    write_unfinished(alone, "fox bytes");
    write_unfinished(first_cat, "first cat");
    write_unfinished(second_cat, "second cat");
    // Meanwhile another program saved a file under the final name.
    folder.file("Cat.stl", "the other program's cat");

    EXPECT_EQ(finish_download(alone).path, folder.at("Fox.stl"));
    // Whichever download of one name is whole first takes the first free name.
    EXPECT_EQ(finish_download(second_cat).path, folder.at("Cat (1).stl"));
    EXPECT_EQ(second_cat.number, 1u);
    EXPECT_EQ(finish_download(first_cat).path, folder.at("Cat (2).stl"));

    EXPECT_EQ(names_in(folder.root()), (std::vector<std::string>{"Cat (1).stl", "Cat (2).stl", "Cat.stl", "Fox.stl"}));
    EXPECT_EQ(read_file(folder.at("Fox.stl")), "fox bytes");
    EXPECT_EQ(read_file(folder.at("Cat (1).stl")), "second cat");
    EXPECT_EQ(read_file(folder.at("Cat (2).stl")), "first cat");
    EXPECT_EQ(read_file(folder.at("Cat.stl")), "the other program's cat");
}

TEST(FinishDownload, FailsWithTheCause) {
    TempTree folder;
    DownloadReservation reservation = reserve_download(folder.root(), "Fox.stl");
    // With the unfinished file gone, the rename fails, and no file is created under the final
    // name.
    fs::remove(reservation.unfinished_path());
    try {
        finish_download(reservation);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "cannot rename " + reservation.unfinished_path().string() + " to " +
                                                 folder.at("Fox.stl") + ": No such file or directory");
    }
    EXPECT_TRUE(fs::is_empty(folder.root()));
}

// Moves that fail as a file system without them does, and count the calls.
// The look-up fails only for final names: the unfinished name is still seen.
struct FakeMoves {
    // The fields are static because the functions handed to FileMoves are static members with no
    // object to hold state. An error of 0 passes the call to system_file_moves(); any other sets
    // errno to it and returns -1, as a failing system call does.
    static inline int no_replace_error = 0;  // 0: the system's call
    static inline int link_error = 0;
    static inline int rename_error = 0;
    static inline int look_up_error = 0;
    static inline int unlink_error = 0;
    // Names of the calls in order; look-ups of ".part" paths are not logged.
    static inline std::vector<std::string> calls;

    static int fail_or(int error, const char* call, int (*real)(const char*, const char*), const char* from,
                       const char* to) {
        calls.emplace_back(call);
        if (error == 0) return real(from, to);
        errno = error;
        return -1;
    }
    static int rename_no_replace(const char* from, const char* to) {
        return fail_or(no_replace_error, "renameat2", system_file_moves().rename_no_replace, from, to);
    }
    static int link(const char* from, const char* to) {
        return fail_or(link_error, "link", system_file_moves().link, from, to);
    }
    static int rename(const char* from, const char* to) {
        return fail_or(rename_error, "rename", system_file_moves().rename, from, to);
    }
    static int look_up(const char* path) {
        if (std::string_view(path).ends_with(".part")) return system_file_moves().look_up(path);
        calls.emplace_back("lstat");
        if (look_up_error == 0) return system_file_moves().look_up(path);
        errno = look_up_error;
        return -1;
    }
    static int unlink(const char* path) {
        calls.emplace_back("unlink");
        if (unlink_error == 0) return system_file_moves().unlink(path);
        errno = unlink_error;
        return -1;
    }
    static constexpr FileMoves moves{&rename_no_replace, &link, &rename, &unlink, &look_up};

    // Each case constructs one, which resets every error and clears the log. reserve_download
    // called without these moves uses the system's own and so logs nothing.
    FakeMoves(int no_replace, int link, int rename, int look_up = 0, int unlink = 0) {
        no_replace_error = no_replace;
        link_error = link;
        rename_error = rename;
        look_up_error = look_up;
        unlink_error = unlink;
        calls.clear();
    }
};

struct MoveCase {
    std::string label;
    int no_replace_error, link_error;
    std::vector<std::string> calls;  // for the first file
};

// Each case fails the first try with EINVAL, ENOSYS or EOPNOTSUPP, and finish falls back to a
// link. When linking fails too, it falls back to a look-up and a plain rename. Every path must
// still number the second download past the file another program made meanwhile, giving "Fox
// (2).stl".
TEST(FinishDownload, FallsBackWhereTheFileSystemCannotRenameWithoutReplacingNorLink) {
    const std::vector<MoveCase> cases = {
        {"rename without replacing", 0, 0, {"renameat2"}},
        {"no RENAME_NOREPLACE, a link instead", EINVAL, 0, {"renameat2", "link", "unlink"}},
        {"sshfs: neither", EINVAL, EPERM, {"renameat2", "link", "lstat", "rename"}},
        {"a FUSE file system without either call", EINVAL, ENOSYS, {"renameat2", "link", "lstat", "rename"}},
        {"a kernel without renameat2, SMB without links", ENOSYS, EOPNOTSUPP, {"renameat2", "link", "lstat", "rename"}},
        {"no such call, links across branches", EOPNOTSUPP, EXDEV, {"renameat2", "link", "lstat", "rename"}},
    };
    for (const MoveCase& c : cases) {
        TempTree folder;
        const FakeMoves fake(c.no_replace_error, c.link_error, 0);
        // Two downloads of one name, and a file of the second's final name made meanwhile.
        DownloadReservation first = reserve_download(folder.root(), "Fox.stl");
        DownloadReservation second = reserve_download(folder.root(), "Fox.stl");
        write_unfinished(first, "first fox");
        write_unfinished(second, "second fox");
        EXPECT_EQ(finish_download(first, FakeMoves::moves).path, folder.at("Fox.stl")) << c.label;
        // Compared before the second finish, so the log holds only the first file's calls.
        EXPECT_EQ(FakeMoves::calls, c.calls) << c.label;
        // Made after the first finish, so the second download must skip this name at finish time.
        folder.file("Fox (1).stl", "another program's fox");
        EXPECT_EQ(finish_download(second, FakeMoves::moves).path, folder.at("Fox (2).stl")) << c.label;

        EXPECT_EQ(names_in(folder.root()), (std::vector<std::string>{"Fox (1).stl", "Fox (2).stl", "Fox.stl"})) << c.label;
        EXPECT_EQ(read_file(folder.at("Fox.stl")), "first fox") << c.label;
        EXPECT_EQ(read_file(folder.at("Fox (1).stl")), "another program's fox") << c.label;
        EXPECT_EQ(read_file(folder.at("Fox (2).stl")), "second fox") << c.label;
    }
}

struct FailedMoveCase {
    std::string label;
    int no_replace_error, link_error, rename_error;
    std::vector<std::string> calls;
    std::string cause;
};

// EACCES on the first try or on the link stops there without falling back. A refused or full plain
// rename ends the chain. In every case the message adds where the whole download stays, and the
// folder keeps only the unfinished file with its bytes.
TEST(FinishDownload, KeepsTheWholeFileUnderItsUnfinishedNameWhenTheRenameFails) {
    const std::vector<FailedMoveCase> cases = {
        {"the rename is refused", EACCES, 0, 0, {"renameat2"}, "Permission denied"},
        {"the link is refused", EINVAL, EACCES, 0, {"renameat2", "link"}, "Permission denied"},
        {"the plain rename is refused", EINVAL, EPERM, EACCES, {"renameat2", "link", "lstat", "rename"}, "Permission denied"},
        {"the file system is full", EINVAL, EPERM, ENOSPC, {"renameat2", "link", "lstat", "rename"}, "No space left on device"},
    };
    for (const FailedMoveCase& c : cases) {
        TempTree folder;
        const FakeMoves fake(c.no_replace_error, c.link_error, c.rename_error);
        DownloadReservation reservation = reserve_download(folder.root(), "Fox.stl");
        write_unfinished(reservation, "whole fox");
        try {
            finish_download(reservation, FakeMoves::moves);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), "cannot rename " + reservation.unfinished_path().string() + " to " +
                                                     folder.at("Fox.stl") + ": " + c.cause +
                                                     "; the whole download stays as " + reservation.unfinished_path().string())
                << c.label;
        }
        EXPECT_EQ(FakeMoves::calls, c.calls) << c.label;
        EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{unfinished_name(reservation)}) << c.label;
        EXPECT_EQ(read_file(reservation.unfinished_path().string()), "whole fox") << c.label;
    }
}

// Where only a plain rename is left, it goes onto a name only when the look-up
// says that nothing has it; an error of the look-up (a network mount's) keeps
// the whole file under its unfinished name, with the error as the cause.
TEST(FinishDownload, RenamesPlainlyOnlyOntoANameThatTheLookUpSaysIsFree) {
    // An empty cause marks a look-up error that counts as free, ENOTDIR as well as ENOENT. For the
    // other errors the log stops at "lstat", so no rename is tried.
    const std::pair<int, std::string> cases[] = {
        {ENOENT, ""},
        {ENOTDIR, ""},
        {EIO, "Input/output error"},
        {ESTALE, "Stale file handle"},
        {ETIMEDOUT, "Connection timed out"},
        {EACCES, "Permission denied"},
        {ENOMEM, "Cannot allocate memory"},
    };
    for (const auto& [look_up_error, cause] : cases) {
        const std::string label = std::strerror(look_up_error);
        TempTree folder;
        // renameat2 fails with EINVAL and link with EPERM, forcing the plain-rename path where the
        // look-up error applies.
        const FakeMoves fake(EINVAL, EPERM, 0, look_up_error);
        DownloadReservation reservation = reserve_download(folder.root(), "Fox.stl");
        write_unfinished(reservation, "whole fox");
        std::string error;
        try {
            EXPECT_EQ(finish_download(reservation, FakeMoves::moves).path, folder.at("Fox.stl")) << label;
        } catch (const std::exception& thrown) {
            error = thrown.what();
        }
        if (cause.empty()) {
            EXPECT_EQ(error, "") << label;
            EXPECT_EQ(FakeMoves::calls, (std::vector<std::string>{"renameat2", "link", "lstat", "rename"})) << label;
            EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{"Fox.stl"}) << label;
            EXPECT_EQ(read_file(folder.at("Fox.stl")), "whole fox") << label;
        } else {
            EXPECT_EQ(error, "cannot rename " + reservation.unfinished_path().string() + " to " + folder.at("Fox.stl") + ": " + cause +
                                 "; the whole download stays as " + reservation.unfinished_path().string())
                << label;
            EXPECT_EQ(FakeMoves::calls, (std::vector<std::string>{"renameat2", "link", "lstat"})) << label;
            EXPECT_EQ(names_in(folder.root()), std::vector<std::string>{unfinished_name(reservation)}) << label;
            EXPECT_EQ(read_file(reservation.unfinished_path().string()), "whole fox") << label;
        }
    }
}

// The unfinished name of a file that took its final name as a second link is
// removed; one that cannot be is named, and the download has landed.
TEST(FinishDownload, NamesTheUnfinishedNameThatStaysBesideALinkedFile) {
    // ENOENT from the unlink counts as already removed, so left_behind stays empty. Other errors
    // are reported in left_behind, while the download still counts as finished under its final
    // name.
    const std::pair<int, std::string> cases[] = {
        {EACCES, "Permission denied"},
        {EIO, "Input/output error"},
        {ENOENT, ""},  // gone already
    };
    for (const auto& [unlink_error, cause] : cases) {
        const std::string label = std::strerror(unlink_error);
        TempTree folder;
        // Only the unlink fails; renameat2's EINVAL forces the link path.
        const FakeMoves fake(EINVAL, 0, 0, 0, unlink_error);
        DownloadReservation reservation = reserve_download(folder.root(), "Fox.stl");
        write_unfinished(reservation, "whole fox");
        const FinishedDownload finished = finish_download(reservation, FakeMoves::moves);
        EXPECT_EQ(finished.path, folder.at("Fox.stl")) << label;
        EXPECT_EQ(FakeMoves::calls, (std::vector<std::string>{"renameat2", "link", "unlink"})) << label;
        EXPECT_EQ(read_file(folder.at("Fox.stl")), "whole fox") << label;
        if (cause.empty()) {
            EXPECT_EQ(finished.left_behind, std::nullopt) << label;
            continue;
        }
        EXPECT_EQ(finished.left_behind, "the download is whole as " + folder.at("Fox.stl") + ", and its unfinished name " +
                                            reservation.unfinished_path().string() + " stays as a second name of it: cannot remove it: " +
                                            cause)
            << label;
        // A failing fake unlink removes nothing, so both names of the file remain.
        EXPECT_EQ(names_in(folder.root()), (std::vector<std::string>{"Fox.stl", unfinished_name(reservation)})) << label;
    }
}

TEST(ReserveDownload, FailsWhenAFinalNameCannotBeLookedUp) {
    TempTree folder;
    // Only look-ups of final names fail, with ESTALE. The reservation must throw before any
    // unfinished file is created.
    const FakeMoves fake(0, 0, 0, ESTALE);
    try {
        reserve_download(folder.root(), "Fox.stl", 255, FakeMoves::moves);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "cannot look up " + folder.at("Fox.stl") + ": Stale file handle");
    }
    EXPECT_TRUE(fs::is_empty(folder.root()));
}

TEST(SpaceProblem, NamesTheCauseAndLeavesNothingBehind) {
    TempTree folder;
    // Requests of 0 and 4096 bytes both fit.
    EXPECT_EQ(space_problem(folder.root(), 0), std::nullopt);
    EXPECT_EQ(space_problem(folder.root(), 4096), std::nullopt);
    // More than any file system here holds.
    const auto full = space_problem(folder.root(), std::uintmax_t{1} << 62);
    ASSERT_TRUE(full.has_value());
    // 1 << 62 is 4611686018427387904. Only the start of the message, with the folder and that
    // count, is checked.
    EXPECT_EQ(full->rfind(folder.root() + " has no room for 4611686018427387904 bytes: ", 0), 0u) << *full;
    // The check leaves no file behind.
    EXPECT_TRUE(fs::is_empty(folder.root()));
    // A missing folder is reported as one in which no file can be created.
    EXPECT_EQ(space_problem(folder.at("gone"), 1),
              "cannot create a file in " + folder.at("gone") + ": No such file or directory");
}

}  // namespace
}  // namespace qm::downloads
