#pragma once

#include "assets/embedded_asset_store.h"
#include "bridge/command_call.h"
#include "config/application_context.h"
#include "host/shell_interface.h"

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>

namespace qm::host {

inline constexpr int kStartupFailureExitCode = 101;
inline constexpr std::size_t kConfigThreadStackSize = 8 * 1024 * 1024;
// 32 characters; the kernel keeps the first 15 as the thread's visible name.
inline constexpr std::string_view kConfigThreadName = "quillmoor-generated-config-build";

using ThreadSpawner = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Everything start-up calls, so that tests can replace any step.
struct StartupSteps {
    std::function<std::unique_ptr<ShellApplication>(bridge::CommandHandler)> make_builder;
    bridge::CommandHandler command_handler;
    std::function<assets::EmbeddedAssetStore()> make_assets;
    std::function<config::ApplicationContext(assets::EmbeddedAssetStore)> build_context;
    ThreadSpawner spawn_thread = pthread_create;
};

// The start-up order of the host; returns the process's exit code: 0 once the
// last window has closed, 101 for every start-up failure (reported on `err`).
int run_startup(const StartupSteps& steps, std::ostream& err);

// Builds the application context on a thread with an 8 MiB stack. Throws
// ConfigThreadError when the thread cannot start or its body fails.
config::ApplicationContext build_context_on_thread(const StartupSteps& steps,
                                                   assets::EmbeddedAssetStore assets);

struct ConfigThreadError {
    enum class Kind { CannotStart, BodyFailed } kind;
    std::string description;
};

}  // namespace qm::host
