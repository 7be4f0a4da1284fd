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
// The test executable: WebDriver drives it, and a test may hold its first
// downloads back from starting, as a busy machine can.
shell::ShellOptions shell_options() {
    const char* held = std::getenv("QUILLMOOR_TEST_HELD_DOWNLOAD_STARTS");
    return {.allow_automation = true,
            .held_download_starts = held ? static_cast<unsigned>(std::strtoul(held, nullptr, 10)) : 0u};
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
