/*
 * Drives run_startup through fake steps and checks, for each way startup can end, the exit code,
 * the text written to the error stream and the order the steps ran in. The builder is made first
 * with the command handler, then the assets. Next the configuration context is built on a thread
 * started through spawn_thread, whose stack size and name are recorded. Build and run are then
 * called on the shell. A failure stops every later step and gives exit code 101 with its message,
 * while a run that ends without error gives 0.
 */
#include "host/startup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::host {
namespace {

// Filled by the fakes and by the context step; the thread fields are only checked when that step
// ran.
struct Trace {
    std::vector<std::string> steps;
    std::size_t config_stack_size = 0;
    std::string config_thread_name;
    bool config_on_main_thread = true;
};

// Records each call, with the product name for build, and returns the error its scenario asks for.
class FakeShell : public ShellApplication {
public:
    FakeShell(Trace& trace, std::optional<std::string> build_error, std::optional<std::string> run_error)
        : trace_(trace), build_error_(std::move(build_error)), run_error_(std::move(run_error)) {}
    std::optional<std::string> build(config::ApplicationContext context) override {
        trace_.steps.push_back("build:" + context.config.product_name);
        return build_error_;
    }
    std::optional<std::string> run() override {
        trace_.steps.push_back("run");
        return run_error_;
    }

private:
    Trace& trace_;
    std::optional<std::string> build_error_, run_error_;
};

struct Scenario {
    std::string name;
    // ThreadCannotStart swaps in refuse_thread, and every other scenario starts a real thread.
    ThreadSpawner spawn = pthread_create;
    bool context_throws = false;
    std::optional<std::string> build_error = std::nullopt;
    std::optional<std::string> run_error = std::nullopt;
    int exit_code = 0;
    std::string message = {};
    std::vector<std::string> steps = {};
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Starts nothing and returns EAGAIN, which the expected message shows as os error 11 with its
// system text.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

class StartupFailures : public ::testing::TestWithParam<Scenario> {};

TEST_P(StartupFailures, EndWithTheirMessageAndExitCode) {
    const Scenario& s = GetParam();
    Trace trace;
    const pthread_t main_thread = pthread_self();
    StartupSteps steps{
        .make_builder =
            [&](bridge::CommandHandler handler) {
                // command_handler is always set below, so every scenario expects
                // "builder+handler".
                trace.steps.push_back(handler ? "builder+handler" : "builder");
                return std::make_unique<FakeShell>(trace, s.build_error, s.run_error);
            },
        .command_handler = [](bridge::CommandCall&) { return false; },
        .make_assets =
            [&] {
                trace.steps.push_back("assets");
                return assets::make_embedded_asset_store();
            },
        .build_context =
            [&](assets::EmbeddedAssetStore store) {
                trace.steps.push_back("context");
                pthread_attr_t attr;
                pthread_getattr_np(pthread_self(), &attr);
                pthread_attr_getstacksize(&attr, &trace.config_stack_size);
                pthread_attr_destroy(&attr);
                // Linux thread names hold at most 15 characters plus the terminating NUL, so 16
                // bytes suffice.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                trace.config_thread_name = name;
                // Shows that the context is built off the calling thread.
                trace.config_on_main_thread = pthread_equal(pthread_self(), main_thread);
                // The throw comes after the thread facts are recorded, so the thread checks still
                // run for this scenario.
                if (s.context_throws) throw std::runtime_error("version text did not parse");
                return config::build_application_context(std::move(store));
            },
        .spawn_thread = s.spawn,
    };
    std::ostringstream err;
    EXPECT_EQ(run_startup(steps, err), s.exit_code);
    EXPECT_EQ(err.str(), s.message);
    EXPECT_EQ(trace.steps, s.steps);
    if (std::find(trace.steps.begin(), trace.steps.end(), "context") != trace.steps.end()) {
        // The stack must be at least the requested size but within 1 MiB above it, since the
        // reported size can exceed the request.
        EXPECT_GE(trace.config_stack_size, kConfigThreadStackSize);
        EXPECT_LT(trace.config_stack_size, kConfigThreadStackSize + 1024 * 1024);
        EXPECT_EQ(trace.config_thread_name, "quillmoor-gener");
        EXPECT_FALSE(trace.config_on_main_thread);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Run, StartupFailures,
    ::testing::Values(
        Scenario{.name = "ClosingTheWindowExitsWithZero",
                 .exit_code = 0,
                 .message = "",
                 .steps = {"builder+handler", "assets", "context", "build:Quillmoor3D Desktop Poser", "run"}},
        Scenario{.name = "ThreadCannotStart",
                 .spawn = refuse_thread,
                 .exit_code = 101,
                 .message = "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n",
                 .steps = {"builder+handler", "assets"}},
        Scenario{.name = "ConfigurationFails",
                 .context_throws = true,
                 .exit_code = 101,
                 .message = "version text did not parse\n"
                            "the generated application configuration failed during its creation\n",
                 .steps = {"builder+handler", "assets", "context"}},
        Scenario{.name = "BuildFails",
                 .build_error = "cannot open display",
                 .exit_code = 101,
                 .message = "error while running Quillmoor3D Desktop Poser: cannot open display\n",
                 .steps = {"builder+handler", "assets", "context", "build:Quillmoor3D Desktop Poser"}},
        Scenario{.name = "WindowCannotBeCreated",
                 .run_error = "no web-view runtime",
                 .exit_code = 101,
                 .message = "Failed to setup app: no web-view runtime\n",
                 .steps = {"builder+handler", "assets", "context", "build:Quillmoor3D Desktop Poser", "run"}}),
    [](const auto& info) { return info.param.name; });

// The constant has 32 characters, yet the running thread carries only the 15 expected above.
TEST(ConfigThreadName, Has32Characters) { EXPECT_EQ(kConfigThreadName.size(), 32u); }

}  // namespace
}  // namespace qm::host
