#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qm::shell {

// Makes `window` take every file dropped anywhere on it, so that `view`, which
// would open a dropped file in place of its page, never sees the drop. The
// drop is accepted as a copy and has no further effect; the source's file is
// never moved. Drags of anything but files are refused.
void take_file_drops(GtkWindow* window, WebKitWebView* view);

}  // namespace qm::shell
