#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace qm::bridge {

// Arrival numbers of the calls a CallQueue has taken: 1 for the first call,
// counting up. Lets a command tell whether its call arrived while an earlier
// command was still running.
class CallArrivals {
public:
    virtual ~CallArrivals() = default;
    // Calls taken so far.
    virtual std::uint64_t arrivals() const = 0;
    // Arrival number of the call now running; 0 when none runs.
    virtual std::uint64_t running_arrival() const = 0;
};

// Runs calls one at a time, in the order they arrive. A call taken while
// another runs (its command waits in a nested main loop, as a dialog does)
// waits, and runs after the running call and every call that arrived before it.
template <class Call>
class CallQueue final : public CallArrivals {
public:
    using Runner = std::function<void(Call&)>;

    explicit CallQueue(Runner run) : run_(std::move(run)) {}
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Runs `call` now when nothing runs, then every call that arrives meanwhile;
    // otherwise queues it and returns at once.
    void submit(Call call) {
        waiting_.push_back(Entry{++arrivals_, std::move(call)});
        if (running_ != 0) return;
        struct Idle {
            std::uint64_t& running;
            ~Idle() { running = 0; }
        } idle{running_};
        while (!waiting_.empty()) {
            Entry entry = std::move(waiting_.front());
            waiting_.pop_front();
            running_ = entry.arrival;
            run_(entry.call);
        }
    }

    std::uint64_t arrivals() const override { return arrivals_; }
    std::uint64_t running_arrival() const override { return running_; }
    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Entry {
        std::uint64_t arrival;
        Call call;
    };

    Runner run_;
    std::deque<Entry> waiting_;
    std::uint64_t arrivals_ = 0;
    std::uint64_t running_ = 0;
};

}  // namespace qm::bridge
