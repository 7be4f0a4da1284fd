// The page and the host agree on every download's end: what the host answers
// a page that gives up on a download, in each order of the two.
#include "downloads/download_outcomes.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::downloads {
namespace {

const DownloadEnd kNotStarted{false, DownloadOutcomes::kNotStarted};

TEST(DownloadOutcomes, AnswersAGiveUpWithTheEndOrRefusesTheLateStart) {
    DownloadOutcomes outcomes;
    // It landed before the page gave up: the page hears that it finished.
    ASSERT_TRUE(outcomes.may_start("blob:a"));
    outcomes.ended("blob:a", {true, ""});
    EXPECT_EQ(outcomes.give_up("blob:a"), (DownloadEnd{true, ""}));
    // It failed: the page hears why.
    ASSERT_TRUE(outcomes.may_start("blob:b"));
    outcomes.ended("blob:b", {false, "No space left on device"});
    EXPECT_EQ(outcomes.give_up("blob:b"), (DownloadEnd{false, "No space left on device"}));
    // Not started yet: it fails, and its start, when it comes, is refused once.
    EXPECT_EQ(outcomes.give_up("blob:c"), kNotStarted);
    EXPECT_EQ(outcomes.give_up("blob:c"), kNotStarted);
    EXPECT_TRUE(outcomes.may_start("blob:d"));
    EXPECT_FALSE(outcomes.may_start("blob:c"));
    EXPECT_TRUE(outcomes.may_start("blob:c"));
}

// The ends kept are the latest ones; a refusal stays until its start comes,
// however many downloads end before it.
TEST(DownloadOutcomes, KeepsTheLatestEndsAndEveryRefusal) {
    DownloadOutcomes outcomes;
    EXPECT_EQ(outcomes.give_up("blob:late"), kNotStarted);
    outcomes.ended("blob:first", {true, ""});
    for (std::size_t i = 0; i + 1 < DownloadOutcomes::kKept; ++i) outcomes.ended("blob:" + std::to_string(i), {true, ""});
    EXPECT_EQ(outcomes.give_up("blob:first"), (DownloadEnd{true, ""}));
    for (std::size_t i = 0; i < 10 * DownloadOutcomes::kKept; ++i) outcomes.ended("blob:more " + std::to_string(i), {true, ""});
    EXPECT_EQ(outcomes.give_up("blob:first"), kNotStarted);
    EXPECT_FALSE(outcomes.may_start("blob:late"));
    EXPECT_TRUE(outcomes.may_start("blob:late"));
}

}  // namespace
}  // namespace qm::downloads
