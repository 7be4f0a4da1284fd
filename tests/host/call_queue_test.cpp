/*
 * Checks that CallQueue runs calls one at a time in arrival order. A call submitted while
 * another's command is still running waits until that command returns, and the outermost submit
 * runs every queued call before it returns. Arrival numbers start at 1 and keep counting across
 * batches, and running_arrival is 0 when nothing runs. A command that throws leaves the queue
 * usable.
 */
#include "bridge/call_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::bridge {
namespace {

// A call whose command may take further calls while it runs, as one that
// waits in a nested main loop (a dialog) does.
struct Call {
    std::string name;
    std::vector<std::string> arriving_meanwhile;
};

struct Recorder {
    std::vector<std::string> ran;
    std::vector<std::uint64_t> arrivals;
    // Held by pointer so that the command, which captures this, can reach the queue once it
    // exists.
    std::unique_ptr<CallQueue<Call>> queue;

    Recorder() {
        queue = std::make_unique<CallQueue<Call>>([this](Call& call) {
            ran.push_back("start " + call.name);
            arrivals.push_back(queue->running_arrival());
            for (auto& name : call.arriving_meanwhile) queue->submit(Call{name, {}});
            ran.push_back("end " + call.name);
        });
    }
};

TEST(CallQueue, RunsCallsThatArriveWhileOneRunsAfterItInArrivalOrder) {
    Recorder r;
    r.queue->submit(Call{"dialog", {"scan", "read", "dialog again"}});
    // The three nested submissions are queued, not run inside "dialog", so each starts only after
    // the one before it has ended.
    EXPECT_EQ(r.ran, (std::vector<std::string>{"start dialog", "end dialog", "start scan", "end scan", "start read",
                                                "end read", "start dialog again", "end dialog again"}));
    EXPECT_EQ(r.arrivals, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(r.queue->running_arrival(), 0u);
    EXPECT_EQ(r.queue->waiting(), 0u);

    r.queue->submit(Call{"later", {}});
    EXPECT_EQ(r.arrivals.back(), 5u);
    EXPECT_EQ(r.queue->arrivals(), 5u);
}

TEST(CallQueue, StaysUsableWhenACommandThrows) {
    int runs = 0;
    CallQueue<int> queue([&](int& n) {
        ++runs;
        if (n == 1) throw std::runtime_error("the command failed");
    });
    // The exception leaves submit, yet running_arrival is reset and the next call still runs.
    EXPECT_THROW(queue.submit(1), std::runtime_error);
    EXPECT_EQ(queue.running_arrival(), 0u);
    queue.submit(2);
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace qm::bridge
