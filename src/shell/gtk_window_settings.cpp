#include "shell/gtk_window_settings.h"

namespace qm::shell {
namespace {

struct FrameHints {
    GdkWMFunction functions;
    GdkWMDecoration decorations;
};

// GDK_FUNC_ALL with other bits set means every function but those.
FrameHints frame_hints(const config::WindowDefinition& d) {
    unsigned removed = 0;
    if (!d.resizable) removed |= GDK_FUNC_RESIZE;
    if (!d.maximizable) removed |= GDK_FUNC_MAXIMIZE;
    if (!d.minimizable) removed |= GDK_FUNC_MINIMIZE;
    if (!d.closable) removed |= GDK_FUNC_CLOSE;
    return {static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed),
            d.decorations ? GDK_DECOR_ALL : static_cast<GdkWMDecoration>(0)};
}

// The hints belong to the X window, which exists from realisation on; GTK's
// own realisation sets some of them, so these go on after it.
void on_realized(GtkWidget* widget, gpointer data) {
    const auto* hints = static_cast<const FrameHints*>(data);
    GdkWindow* window = gtk_widget_get_window(widget);
    gdk_window_set_functions(window, hints->functions);
    gdk_window_set_decorations(window, hints->decorations);
}

// Without a window manager nothing gives a new window the focus; presenting
// it once it is mapped does, and with one it asks the manager to.
gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&on_first_map), nullptr);
    gtk_window_present(GTK_WINDOW(widget));
    return FALSE;
}

}  // namespace

void apply_window_definition(GtkWindow* window, const config::WindowDefinition& d) {
    gtk_window_set_title(window, d.title.c_str());
    gtk_window_set_default_size(window, d.size.width, d.size.height);
    GdkGeometry geometry{};
    unsigned mask = 0;
    if (d.min_size) {
        geometry.min_width = d.min_size->width;
        geometry.min_height = d.min_size->height;
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (d.max_size) {
        geometry.max_width = d.max_size->width;
        geometry.max_height = d.max_size->height;
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
    gtk_window_set_position(window, d.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_resizable(window, d.resizable);
    gtk_window_set_deletable(window, d.closable);
    gtk_window_set_decorated(window, d.decorations);
    g_signal_connect_data(window, "realize", G_CALLBACK(&on_realized), new FrameHints(frame_hints(d)),
                          [](gpointer hints, GClosure*) { delete static_cast<FrameHints*>(hints); }, G_CONNECT_AFTER);
    gtk_window_set_focus_on_map(window, d.focus);
    gtk_window_set_accept_focus(window, d.focusable);
    gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
    gtk_window_set_keep_above(window, d.always_on_top);
    gtk_window_set_keep_below(window, d.always_on_bottom);
    if (d.visible_on_all_workspaces) gtk_window_stick(window);
    if (d.maximized) gtk_window_maximize(window);
    if (d.fullscreen) gtk_window_fullscreen(window);
}

void show_window(GtkWindow* window, const config::WindowDefinition& d) {
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window))) gtk_widget_show_all(child);
    if (!d.visible) return;
    if (d.focus && d.focusable) g_signal_connect(window, "map-event", G_CALLBACK(&on_first_map), nullptr);
    gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace qm::shell
