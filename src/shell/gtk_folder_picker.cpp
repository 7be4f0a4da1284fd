#include "shell/gtk_folder_picker.h"

#include <gtk/gtk.h>

namespace qm::shell {

std::optional<std::string> GtkFolderPicker::pick_folder(std::string_view title) {
    const std::string title_text(title);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title_text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (dialog == nullptr) return std::nullopt;
    std::optional<std::string> folder;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The path in the file system's own bytes; null for a location that is not local.
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            folder.emplace(path);
            g_free(path);
        }
    }
    g_object_unref(dialog);
    return folder;
}

}  // namespace qm::shell
