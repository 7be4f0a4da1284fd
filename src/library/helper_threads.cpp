/*
 * Runs numbered tasks on the calling thread and on helper threads started through a replaceable
 * starter. HelperThreads keeps every thread that started, gives up quietly when the system lacks a
 * thread, and keeps any other start exception for later. run_side_by_side hands out task numbers
 * from a shared atomic counter, so whichever threads exist drain all tasks between them. It
 * records the first task exception under a mutex and rethrows it after joining, ahead of any start
 * failure.
 */
#include "library/helper_threads.h"

#include <atomic>
#include <mutex>
#include <new>
#include <system_error>

namespace qm::library {

std::thread start_std_thread(std::function<void()> body) { return std::thread(std::move(body)); }

HelperThreads::HelperThreads(std::size_t count, const std::function<void()>& body, const ThreadStarter& start_thread) {
    try {
        // Reserved first, so that a started thread is never dropped by a failing push_back.
        threads_.reserve(count);
        while (threads_.size() < count) threads_.push_back(start_thread(body));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    } catch (...) {
        start_failure_ = std::current_exception();
    }
}

HelperThreads::~HelperThreads() { join(); }

void HelperThreads::join() {
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void run_side_by_side(std::size_t count, const std::function<void(std::size_t)>& task,
                      const ThreadStarter& start_thread) {
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    // It throws nothing, since it may be a thread's body.
    const auto take_tasks = [&] {
        // Each fetch_add yields a distinct index, so every task runs exactly once; a thread leaves
        // once the counter reaches count.
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    if (count == 0) return;
    // Only count - 1 helpers, since the calling thread takes tasks too; e.g. count 4 starts at
    // most three.
    HelperThreads helpers(count - 1, take_tasks, start_thread);
    take_tasks();
    // Joining first means no helper can still be writing `failure` when it is read below.
    helpers.join();
    if (failure) std::rethrow_exception(failure);
    if (auto start_failure = helpers.start_failure()) std::rethrow_exception(start_failure);
}

}  // namespace qm::library
