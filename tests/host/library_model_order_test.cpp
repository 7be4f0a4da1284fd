#include "library/model_order.h"
#include "thread_budget.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace qm::library {
namespace {

// Entries named by the last part of their path, in walk order; `size` keeps
// the walk position so that stability shows.
std::vector<ModelEntry> entries_at(const std::vector<std::string>& paths) {
    std::vector<ModelEntry> list;
    for (const auto& path : paths) {
        const std::string name = path.substr(path.rfind('/') + 1);
        list.push_back({name, path, path.substr(path.find('/') + 1), list.size(), 0});
    }
    return list;
}

std::vector<std::string> paths_of(const std::vector<ModelEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.path);
    return out;
}

struct OrderCase {
    std::string label;
    std::vector<std::string> walked;
    std::vector<std::string> sorted;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class LibraryModelOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LibraryModelOrderTest, SortsByLowerCasedNameThenPath) {
    const auto& c = GetParam();
    auto list = entries_at(c.walked);
    sort_model_entries(list);
    EXPECT_EQ(paths_of(list), c.sorted);

    // The comparison that each step of the sort rests on agrees with the result.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_FALSE(compare_model_entries(list[i], list[i - 1])) << i;
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryModelOrderTest, ::testing::Values(
    OrderCase{"Empty", {}, {}},
    OrderCase{"One", {"F/b.qm3d"}, {"F/b.qm3d"}},
    OrderCase{"CaseIgnored", {"F/b.qm3d", "F/A.qm3d", "F/C.qm3d"}, {"F/A.qm3d", "F/b.qm3d", "F/C.qm3d"}},
    OrderCase{"DigitsOneByOne", {"F/Model2.qm3d", "F/Model10.qm3d"}, {"F/Model10.qm3d", "F/Model2.qm3d"}},
    OrderCase{"PunctuationBetweenCasesBeforeLetters", {"F/ab.qm3d", "F/a_b.qm3d", "F/a^b.qm3d", "F/a`b.qm3d"},
              {"F/a^b.qm3d", "F/a_b.qm3d", "F/a`b.qm3d", "F/ab.qm3d"}},
    OrderCase{"ExtensionDotCounts",
              {"F/Robot_old.qm3d", "F/Robot2.qm3d", "F/Robot.qm3d", "F/Robot-old.qm3d", "F/Robot (2).qm3d"},
              {"F/Robot (2).qm3d", "F/Robot-old.qm3d", "F/Robot.qm3d", "F/Robot2.qm3d", "F/Robot_old.qm3d"}},
    OrderCase{"EqualNamesByCaseSensitivePath", {"F/robot.QM3D", "F/Robot.qm3d"}, {"F/Robot.qm3d", "F/robot.QM3D"}},
    OrderCase{"NonAsciiAfterAscii", {"F/Éclair.qm3d", "F/Zebra.qm3d"}, {"F/Zebra.qm3d", "F/Éclair.qm3d"}},
    OrderCase{"NonAsciiCaseIgnored", {"F/b/éclair.qm3d", "F/a/ÉCLAIR.qm3d", "F/zz.qm3d"},
              {"F/zz.qm3d", "F/a/ÉCLAIR.qm3d", "F/b/éclair.qm3d"}},
    // The separator here is "/" (0x2F), below the digits.
    OrderCase{"SameNameByRestOfPath", {"F/x.qm3d", "F/apes/x.qm3d", "F/apes2/x.qm3d", "F/Zoo/x.qm3d"},
              {"F/Zoo/x.qm3d", "F/apes/x.qm3d", "F/apes2/x.qm3d", "F/x.qm3d"}},
    // Σ before ".q" stays σ (U+03C3), before a space it becomes ς (U+03C2), which is smaller.
    OrderCase{"GreekFinalSigma", {"F/ΟΔΟΣ.qm3d", "F/ΟΔΟΣ 2.qm3d", "F/οδοσα.qm3d"},
              {"F/ΟΔΟΣ 2.qm3d", "F/ΟΔΟΣ.qm3d", "F/οδοσα.qm3d"}},
    // İ becomes "i" and U+0307 (0xCC 0x87), which sorts after every ASCII letter.
    OrderCase{"CapitalIWithDotAbove", {"F/İstanbul.qm3d", "F/iz.qm3d", "F/istanbul.qm3d", "F/Ia.qm3d"},
              {"F/Ia.qm3d", "F/istanbul.qm3d", "F/iz.qm3d", "F/İstanbul.qm3d"}},
    OrderCase{"NamesWithoutUnicodeSortAsModel", {"F/n.qm3d", "F/model.qm3d", "F/Mo.qm3d"},
              {"F/Mo.qm3d", "F/model.qm3d", "F/n.qm3d"}}),
    [](const auto& info) { return info.param.label; });

TEST(LibraryModelOrder, TiedEntriesKeepTheWalkOrder) {
    // The lossy conversion can give two files the same name and path.
    auto list = entries_at({"F/\uFFFD/model.qm3d", "F/a.qm3d", "F/\uFFFD/model.qm3d", "F/\uFFFD/model.qm3d"});
    for (std::size_t i = 0; i < list.size(); ++i) list[i].size = 10 + i;
    sort_model_entries(list);
    std::vector<std::uint64_t> sizes;
    for (const auto& e : list) sizes.push_back(e.size);
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{11, 10, 12, 13}));
    EXPECT_FALSE(compare_model_entries(list[1], list[2]));
    EXPECT_FALSE(compare_model_entries(list[2], list[1]));
}

// Long enough to be sorted in runs side by side; names and paths repeat, so
// the merges meet ties that must keep the walk order.
std::vector<ModelEntry> long_list(std::size_t size) {
    const std::vector<std::string> names{"Zebra.qm3d", "zebra.QM3D", "\u00C9clair.qm3d", "\u00E9clair.qm3d", "a.qm3d", "\u0130x.qm3d"};
    std::vector<ModelEntry> list;
    for (std::size_t i = 0; i < size; ++i) {
        const std::string& name = names[(i * 7) % names.size()];
        list.push_back({name, "/m/" + std::to_string(i % 97) + "/" + name, std::to_string(i % 97) + "/" + name, i, 0});
    }
    return list;
}

TEST(LibraryModelOrder, LongListSortedInRunsMatchesOneStableSort) {
    auto list = long_list(100'000);
    auto expected = list;
    std::stable_sort(expected.begin(), expected.end(), compare_model_entries);
    sort_model_entries(list);
    EXPECT_TRUE(list == expected);
}

// ---- threads that cannot be started ---------------------------------------------

constexpr std::size_t kSortThreads = 8;
// Eight runs on eight threads, then four merges, then two.
constexpr std::size_t kEntriesInEightRuns = 140'000;

struct StartFailureCase {
    std::string label;
    std::function<void()> fail;
};
void PrintTo(const StartFailureCase& c, std::ostream* os) { *os << c.label; }

class LibraryModelOrderStartFailureTest : public ::testing::TestWithParam<StartFailureCase> {};

// Whichever start fails first, the threads that started (the calling thread
// at least) sort the parts of those that did not: the same list comes out.
TEST_P(LibraryModelOrderStartFailureTest, SortsAlikeWithTheThreadsThatStarted) {
    const auto original = long_list(kEntriesInEightRuns);
    auto expected = original;
    test::ThreadBudget unlimited;
    sort_model_entries(expected, unlimited.starter(), kSortThreads);
    ASSERT_GT(unlimited.tried(), kSortThreads - 1) << "the merges run side by side too";

    for (std::size_t budget = 0; budget < unlimited.tried(); ++budget) {
        test::ThreadBudget starts(budget, GetParam().fail);
        auto list = original;
        sort_model_entries(list, starts.starter(), kSortThreads);
        EXPECT_TRUE(list == expected) << budget << " starts";
        EXPECT_GT(starts.tried(), budget);
    }
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryModelOrderStartFailureTest, ::testing::Values(
    StartFailureCase{"NoThread", test::throw_no_thread},
    StartFailureCase{"OutOfMemory", [] { throw std::bad_alloc(); }}),
    [](const auto& info) { return info.param.label; });

// What else the starter throws is thrown once the threads it started have
// ended, and the list is left as it was.
TEST(LibraryModelOrder, OtherStarterFailureIsThrownAfterTheStartedThreadsEnd) {
    struct NotAnException {};
    const auto original = long_list(kEntriesInEightRuns);
    for (std::size_t budget : {0u, 3u}) {
        test::ThreadBudget starts(budget, [] { throw NotAnException{}; });
        auto list = original;
        EXPECT_THROW(sort_model_entries(list, starts.starter(), kSortThreads), NotAnException) << budget << " starts";
        EXPECT_EQ(starts.running(), 0u) << budget << " starts";
        EXPECT_TRUE(list == original) << budget << " starts";
    }
}

// A test name from a case's text: letters and digits kept, the rest "_".
std::string case_name(std::string text, std::size_t index) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text + "_" + std::to_string(index);
}

struct LowerCase {
    std::string text;
    std::string lowered;
};
void PrintTo(const LowerCase& c, std::ostream* os) { *os << c.text << " -> " << c.lowered; }

class LibraryLowerCaseTest : public ::testing::TestWithParam<LowerCase> {};

TEST_P(LibraryLowerCaseTest, FullMappingWithoutLanguage) {
    EXPECT_EQ(lower_case_full(GetParam().text), GetParam().lowered);
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryLowerCaseTest, ::testing::Values(
    LowerCase{"Robot.QM3D", "robot.qm3d"},
    LowerCase{"[\\]^_`@{", "[\\]^_`@{"},
    LowerCase{"ΟΔΟΣ.qm3d", "οδοσ.qm3d"},
    LowerCase{"ΟΔΟΣ 2.qm3d", "οδος 2.qm3d"},
    LowerCase{"ΟΔΟΣ", "οδος"},
    LowerCase{"İ.qm3d", "i\u0307.qm3d"},
    LowerCase{"IĞDIR", "iğdir"},
    LowerCase{"ÉCLAIR Ж 中", "éclair ж 中"},
    LowerCase{"\u212A", "k"}),  // Kelvin sign
    [](const auto& info) { return case_name(info.param.lowered, info.index); });

TEST(LibraryModelOrder, LowerCasingIgnoresTheDefaultLocale) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string dotted = lower_case_full("IĞDIR");
    const std::string ascii = lower_case_full("ISTANBUL");
    icu::Locale::setDefault(saved, status);
    EXPECT_EQ(dotted, "iğdir");
    EXPECT_EQ(ascii, "istanbul");
}

}  // namespace
}  // namespace qm::library
