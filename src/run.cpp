#include "run.h"

#include "host/startup.h"
#include "library/dispatch_command.h"
#include "shell/gtk_folder_picker.h"
#include "shell/gtk_shell.h"

#include <cstdlib>
#include <iostream>

namespace qm {

namespace {

#ifdef QUILLMOOR_ALLOW_AUTOMATION
// The test executable: WebDriver drives it, a test may hold its first
// downloads back from starting, as a busy machine can, and shorten the wait
// for downloads after the window has closed.
shell::ShellOptions shell_options() {
    shell::ShellOptions options{.allow_automation = true};
    if (const char* held = std::getenv("QUILLMOOR_TEST_HELD_DOWNLOAD_STARTS"))
        options.held_download_starts = static_cast<unsigned>(std::strtoul(held, nullptr, 10));
    if (const char* wait = std::getenv("QUILLMOOR_TEST_DOWNLOAD_WAIT_AFTER_CLOSE_MS"))
        options.download_wait_after_close = std::chrono::milliseconds(std::strtoul(wait, nullptr, 10));
    return options;
}
#else
shell::ShellOptions shell_options() { return {}; }
#endif

}  // namespace

void run() {
    const shell::ShellOptions options = shell_options();
    shell::GtkFolderPicker folder_picker;
    host::StartupSteps steps{
        .make_builder =
            [&folder_picker, options](bridge::CommandHandler handler) {
                return shell::make_gtk_shell(std::move(handler), options, folder_picker);
            },
        .command_handler = library::make_command_handler(folder_picker),
        .make_assets = &assets::make_embedded_asset_store,
        .build_context = &config::build_application_context,
    };
    std::exit(host::run_startup(steps, std::cerr));
}

}  // namespace qm
