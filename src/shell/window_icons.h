#pragma once

#include "config/application_context.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <span>

namespace qm::shell {

// Sets the window's icon list from the PNG images of the application's .ico
// file, falling back to the 16 x 16 default icon when none decodes.
void set_window_icons(GtkWindow* window, std::span<const std::uint8_t> ico, const config::RgbaImage& fallback);

}  // namespace qm::shell
