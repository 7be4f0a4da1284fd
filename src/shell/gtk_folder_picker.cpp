/*
 * Shows the GTK native folder chooser and waits for it in a nested main loop until the dialog
 * responds or its owner window is destroyed, then returns the chosen local path, or nothing on
 * cancel. A weak pointer clears owner_ when the window goes. Counts of arrived calls, taken as
 * each dialog opens and closes, let a call that arrived while that dialog was up return at once as
 * cancelled.
 */
#include "shell/gtk_folder_picker.h"

namespace qm::shell {
namespace {

// One shown dialog: its response, or cancel when its owner window goes first.
struct DialogRun {
    GMainLoop* loop;
    gint response = GTK_RESPONSE_CANCEL;
};

void on_response(GtkNativeDialog*, gint response, gpointer data) {
    auto* run = static_cast<DialogRun*>(data);
    run->response = response;
    g_main_loop_quit(run->loop);
}

void on_owner_gone(GtkWidget*, gpointer data) {
    g_main_loop_quit(static_cast<DialogRun*>(data)->loop);
}

}  // namespace

// Detaches from the window so that its weak pointer no longer writes into this picker once the
// picker is freed.
GtkFolderPicker::~GtkFolderPicker() { attach(nullptr, calls_); }

void GtkFolderPicker::attach(GtkWindow* owner, const bridge::CallArrivals* calls) {
    // The old window's weak pointer goes first; otherwise that window's destruction would null
    // owner_ after owner_ had moved on to another window.
    if (owner_) g_object_remove_weak_pointer(G_OBJECT(owner_), reinterpret_cast<gpointer*>(&owner_));
    owner_ = owner;
    if (owner_) g_object_add_weak_pointer(G_OBJECT(owner_), reinterpret_cast<gpointer*>(&owner_));
    calls_ = calls;
}

std::optional<std::string> GtkFolderPicker::pick_folder(std::string_view title) {
    if (calls_) {
        const std::uint64_t arrival = calls_->running_arrival();
        // With counts 3 at opening and 5 at closing, calls 4 and 5 get nothing, and call 6 gets
        // its own dialog.
        if (arrival > taken_at_open_ && arrival <= taken_at_close_) return std::nullopt;
    }
    const std::string title_text(title);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title_text.c_str(), owner_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (dialog == nullptr) return std::nullopt;
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);

    // The dialog's own loop keeps the window drawing while it waits.
    DialogRun run{g_main_loop_new(nullptr, FALSE)};
    const gulong response = g_signal_connect(dialog, "response", G_CALLBACK(&on_response), &run);
    // Kept apart from owner_, which the weak pointer nulls if the window is destroyed during the
    // loop.
    GtkWindow* owner = owner_;
    const gulong gone = owner ? g_signal_connect(owner, "destroy", G_CALLBACK(&on_owner_gone), &run) : 0;
    taken_at_open_ = calls_ ? calls_->arrivals() : 0;
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    g_main_loop_run(run.loop);
    taken_at_close_ = calls_ ? calls_->arrivals() : 0;
    g_signal_handler_disconnect(dialog, response);
    // When the window was destroyed, owner_ is null and its handler went with it, so there is
    // nothing to disconnect.
    if (gone != 0 && owner_ == owner) g_signal_handler_disconnect(owner, gone);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
    g_main_loop_unref(run.loop);

    std::optional<std::string> folder;
    if (run.response == GTK_RESPONSE_ACCEPT) {
        // The path in the file system's own bytes; null for a location that is not local.
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            folder.emplace(path);
            g_free(path);
        }
    }
    // The filename is read before this last reference is dropped.
    g_object_unref(dialog);
    return folder;
}

}  // namespace qm::shell
