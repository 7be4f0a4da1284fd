#pragma once

#include "config/application_context.h"

#include <gtk/gtk.h>

namespace qm::shell {

// Gives `window`, not yet shown, every setting of `definition` that GTK has:
// title, sizes, position, the window manager's functions and decorations,
// focus, taskbar entry, stacking and the state at start.
void apply_window_definition(GtkWindow* window, const config::WindowDefinition& definition);

// Shows the window's children, and the window itself when the definition says
// it is visible at start; gives it the focus when it opens if it says so.
void show_window(GtkWindow* window, const config::WindowDefinition& definition);

}  // namespace qm::shell
