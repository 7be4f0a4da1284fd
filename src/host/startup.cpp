/*
 * Runs start-up in a fixed order: make the shell builder, build the application context on a
 * helper thread with an 8 MiB stack, then build and run the shell. The thread gets its work
 * through a ThreadJob on the caller's stack, which stays valid because the caller joins before
 * reading it. Each failure is written to err and gives exit code 101.
 */
#include "host/startup.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>

namespace qm::host {
namespace {

struct ThreadJob {
    const StartupSteps* steps;
    std::optional<assets::EmbeddedAssetStore> assets;
    std::optional<config::ApplicationContext> result;
    std::string failure;
};

void* config_thread_body(void* raw) {
    auto* job = static_cast<ThreadJob*>(raw);
    // pthread_setname_np rejects names longer than 15 characters plus the terminator, so the name
    // is cut first.
    const std::string name(kConfigThreadName.substr(0, 15));
    pthread_setname_np(pthread_self(), name.c_str());
    // No exception may leave a thread body, so it is caught here and kept as text for the joining
    // thread to report as BodyFailed.
    try {
        job->result.emplace(job->steps->build_context(std::move(*job->assets)));
    } catch (const std::exception& e) {
        job->failure = e.what();
    } catch (...) {
        job->failure = "unknown error";
    }
    return nullptr;
}

}  // namespace

config::ApplicationContext build_context_on_thread(const StartupSteps& steps,
                                                   assets::EmbeddedAssetStore assets) {
    ThreadJob job{&steps, std::move(assets), std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kConfigThreadStackSize);
    pthread_t thread;
    const int rc = steps.spawn_thread(&thread, &attr, config_thread_body, &job);
    // The attribute is needed only while the thread is being created, so it is destroyed before rc
    // is checked.
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        throw ConfigThreadError{ConfigThreadError::Kind::CannotStart,
                                std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")"};
    }
    // Joining makes the thread's result or failure complete and visible before job is read.
    pthread_join(thread, nullptr);
    if (!job.result) throw ConfigThreadError{ConfigThreadError::Kind::BodyFailed, job.failure};
    return std::move(*job.result);
}

int run_startup(const StartupSteps& steps, std::ostream& err) {
    auto builder = steps.make_builder(steps.command_handler);
    std::optional<config::ApplicationContext> context;
    try {
        context.emplace(build_context_on_thread(steps, steps.make_assets()));
    } catch (const ConfigThreadError& e) {
        if (e.kind == ConfigThreadError::Kind::CannotStart) {
            err << "unable to create thread with 8MiB stack: " << e.description << std::endl;
        } else {
            err << e.description << "\n"
                << "the generated application configuration failed during its creation" << std::endl;
        }
        return kStartupFailureExitCode;
    }
    if (auto error = builder->build(std::move(*context))) {
        err << "error while running " << config::kProductName << ": " << *error << std::endl;
        return kStartupFailureExitCode;
    }
    if (auto error = builder->run()) {
        err << "Failed to setup app: " << *error << std::endl;
        return kStartupFailureExitCode;
    }
    return 0;
}

}  // namespace qm::host
