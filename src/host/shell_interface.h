#pragma once

#include "config/application_context.h"

#include <optional>
#include <string>

namespace qm::host {

// What start-up needs of the platform's web-view application shell. The GTK
// shell implements it in src/shell; tests use fakes.
class ShellApplication {
public:
    virtual ~ShellApplication() = default;

    // Builds the application around the configuration: the event loop and the
    // shell's internals. Gives the error's description on failure.
    virtual std::optional<std::string> build(config::ApplicationContext context) = 0;

    // Runs the event loop; the main window is created once the loop runs.
    // Returns when the last window has closed (nothing) or when the main
    // window could not be created (its error's description).
    virtual std::optional<std::string> run() = 0;
};

}  // namespace qm::host
