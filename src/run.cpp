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
constexpr shell::ShellOptions kShellOptions{.allow_automation = true};
#else
constexpr shell::ShellOptions kShellOptions{};
#endif

}  // namespace

void run() {
    shell::GtkFolderPicker folder_picker;
    host::StartupSteps steps{
        .make_builder =
            [&folder_picker](bridge::CommandHandler handler) {
                return shell::make_gtk_shell(std::move(handler), kShellOptions, folder_picker);
            },
        .command_handler = library::make_command_handler(folder_picker),
        .make_assets = &assets::make_embedded_asset_store,
        .build_context = &config::build_application_context,
    };
    std::exit(host::run_startup(steps, std::cerr));
}

}  // namespace qm
