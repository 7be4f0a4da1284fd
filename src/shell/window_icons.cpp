/*
 * Builds a window's icon list by decoding each PNG image inside an .ico. When none decodes, it
 * uses the raw RGBA fallback image.
 */
#include "shell/window_icons.h"

#include "assets/ico_directory.h"

namespace qm::shell {

void set_window_icons(GtkWindow* window, std::span<const std::uint8_t> ico, const config::RgbaImage& fallback) {
    GList* icons = nullptr;
    for (std::span<const std::uint8_t> png : assets::ico_png_images(ico)) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (!loader) break;
        if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            // The loader owns its pixbuf, so an extra reference keeps it alive after the loader is
            // released.
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                icons = g_list_append(icons, g_object_ref(pixbuf));
        } else {
            // A failed write still closes the loader before it is released.
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    if (!icons && !fallback.rgba.empty()) {
        // Wraps the fallback bytes without copying them; each row is width × 4 bytes, so 16 pixels
        // wide gives 64.
        icons = g_list_append(icons, gdk_pixbuf_new_from_data(fallback.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              fallback.width, fallback.height, fallback.width * 4,
                                                              nullptr, nullptr));
    }
    gtk_window_set_icon_list(window, icons);
    // The window holds its own references, so the list's are dropped.
    g_list_free_full(icons, g_object_unref);
}

}  // namespace qm::shell
