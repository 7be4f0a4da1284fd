#pragma once

#include "bridge/call_queue.h"
#include "library/folder_picker.h"

#include <gtk/gtk.h>

#include <cstdint>

namespace qm::shell {

// The GTK native folder chooser, modal to the main window. A call that
// arrived while an earlier dialog was open gets no dialog of its own: it
// counts as cancelled, so that a second press never opens a second dialog.
class GtkFolderPicker final : public library::FolderPicker {
public:
    GtkFolderPicker() = default;
    ~GtkFolderPicker() override;
    GtkFolderPicker(const GtkFolderPicker&) = delete;
    GtkFolderPicker& operator=(const GtkFolderPicker&) = delete;

    // The window the dialog is modal to (none when null), and the order of
    // the calls that ask for it. Both outlive the picker's use.
    void attach(GtkWindow* owner, const bridge::CallArrivals* calls);

    std::optional<std::string> pick_folder(std::string_view title) override;

private:
    GtkWindow* owner_ = nullptr;  // cleared when the window goes
    const bridge::CallArrivals* calls_ = nullptr;
    // Calls taken when the last dialog opened and when it closed.
    std::uint64_t taken_at_open_ = 0;
    std::uint64_t taken_at_close_ = 0;
};

}  // namespace qm::shell
