#pragma once

#include "library/helper_threads.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace qm::test {

// What std::thread throws when the system cannot start another thread.
inline void throw_no_thread() { throw std::system_error(EAGAIN, std::generic_category(), "thread"); }

// A thread starter as the system is near its thread limit: the first
// `budget` starts give threads as std::thread does, every later one throws
// what `fail` throws. It counts the starts tried and the threads running.
class ThreadBudget {
public:
    explicit ThreadBudget(std::size_t budget = std::numeric_limits<std::size_t>::max(),
                          std::function<void()> fail = throw_no_thread)
        : budget_(budget), fail_(std::move(fail)) {}

    // Valid while this lives.
    library::ThreadStarter starter() {
        return [this](std::function<void()> body) {
            if (tried_.fetch_add(1) >= budget_) fail_();
            running_.fetch_add(1);
            return std::thread([this, body = std::move(body)] {
                body();
                running_.fetch_sub(1);
            });
        };
    }

    std::size_t tried() const { return tried_.load(); }
    std::size_t running() const { return running_.load(); }

private:
    const std::size_t budget_;
    const std::function<void()> fail_;
    std::atomic<std::size_t> tried_{0};
    std::atomic<std::size_t> running_{0};
};

}  // namespace qm::test
