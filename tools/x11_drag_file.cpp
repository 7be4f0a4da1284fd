// Test tool: a small window from which one file can be dragged, offered as
// text/uri-list the way a file manager offers it. Tests drag it onto another
// window with xdotool.
//
//   x11_drag_file <path> <x> <y>
//
// Places its 120 × 120 window at x, y and prints "ready <window-id>" once the
// window is shown; when a drag ends it prints "dropped" if the target took
// the drop, or "failed <reason>", and exits.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* g_uri = nullptr;
const char* g_failure = nullptr;

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    const gchar* uris[] = {g_uri, nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
    static const char* const names[] = {"success", "no-target", "user-cancelled", "timeout-expired",
                                        "grab-broken", "error"};
    g_failure = result >= 0 && result <= GTK_DRAG_RESULT_ERROR ? names[result] : "unknown";
    return TRUE;  // no snap-back animation
}

void on_end(GtkWidget*, GdkDragContext*, gpointer) {
    if (g_failure) std::printf("failed %s\n", g_failure);
    else std::printf("dropped\n");
    std::fflush(stdout);
    gtk_main_quit();
}

void on_mapped(GtkWidget* window, GdkEvent*, gpointer) {
    std::printf("ready 0x%lx\n", static_cast<unsigned long>(gdk_x11_window_get_xid(gtk_widget_get_window(window))));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: x11_drag_file <path> <x> <y>\n");
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "x11_drag_file: cannot open display\n");
        return 1;
    }
    GError* error = nullptr;
    g_uri = g_filename_to_uri(argv[1], nullptr, &error);
    if (!g_uri) {
        std::fprintf(stderr, "x11_drag_file: %s\n", error->message);
        return 1;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    GtkWidget* source = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), source);

    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(source, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(source, "drag-data-get", G_CALLBACK(&on_data_get), nullptr);
    g_signal_connect(source, "drag-failed", G_CALLBACK(&on_failed), nullptr);
    g_signal_connect(source, "drag-end", G_CALLBACK(&on_end), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(&on_mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
