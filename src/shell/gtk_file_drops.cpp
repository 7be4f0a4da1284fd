#include "shell/gtk_file_drops.h"

namespace qm::shell {

void take_file_drops(GtkWindow* window, WebKitWebView* view) {
    // Without a drop site of its own the web view passes drags up to the window.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    static const GtkTargetEntry files{const_cast<gchar*>("text/uri-list"), 0, 0};
    // GTK asks for the data on a drop and finishes the drag itself; the data is not used.
    gtk_drag_dest_set(GTK_WIDGET(window), static_cast<GtkDestDefaults>(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_DROP),
                      &files, 1, GDK_ACTION_COPY);
}

}  // namespace qm::shell
