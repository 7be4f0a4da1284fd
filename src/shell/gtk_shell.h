#pragma once

#include "bridge/command_call.h"
#include "host/shell_interface.h"
#include "shell/gtk_folder_picker.h"

#include <chrono>
#include <memory>

namespace qm::shell {

struct ShellOptions {
    // Lets WebKitWebDriver drive the main window (the test executable only).
    bool allow_automation = false;
    // The first that many downloads start only once the page has given up
    // waiting for one (the test executable only).
    unsigned held_download_starts = 0;
    // How long the program goes on after its window has closed while
    // downloads run, long enough for a large file on a slow disk; what still
    // runs then is stopped as failed.
    std::chrono::milliseconds download_wait_after_close = std::chrono::seconds(60);
};

// The GTK 3 + WebKitGTK application shell: one window with one web view on the
// asset scheme, the command bridge, persistent website data and downloads.
// `folder_picker` (which `handler` uses) is made modal to the main window.
std::unique_ptr<host::ShellApplication> make_gtk_shell(bridge::CommandHandler handler, ShellOptions options,
                                                       GtkFolderPicker& folder_picker);

}  // namespace qm::shell
