#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace qm::library {

// Starts a thread that runs `body`, and gives it to be joined; throws as the
// std::thread constructor does when the thread cannot be started.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// The starter of std::thread.
std::thread start_std_thread(std::function<void()> body);

// Threads that run one body beside the calling thread; each is joined by
// join() or, at the latest, when this ends, so none is left joinable.
class HelperThreads {
public:
    // Starts up to `count` threads that run `body`, through `start_thread`,
    // and stops at the first start that fails. A start that fails with
    // std::system_error or std::bad_alloc (the system cannot start another
    // thread) leaves the work to those started, the calling thread at least;
    // any other exception it throws is kept as start_failure().
    HelperThreads(std::size_t count, const std::function<void()>& body, const ThreadStarter& start_thread);
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    std::size_t started() const { return threads_.size(); }
    // What a start threw other than for want of a thread; none otherwise.
    std::exception_ptr start_failure() const { return start_failure_; }
    void join();

private:
    std::vector<std::thread> threads_;
    std::exception_ptr start_failure_;
};

// Runs task(0) to task(count - 1), each once, on the calling thread and on up
// to count - 1 threads started through `start_thread`; the threads that
// started take the tasks of those that did not, so that every task runs
// whichever starts fail. Once all have ended, throws the first exception a
// task threw, else the start failure of HelperThreads.
void run_side_by_side(std::size_t count, const std::function<void(std::size_t)>& task,
                      const ThreadStarter& start_thread);

}  // namespace qm::library
