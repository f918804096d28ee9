/*
 * Decodes image bytes with gdk-pixbuf into tightly packed RGBA rows, or returns null if there are
 * no bytes or decoding fails.
 */
#include "platform/ui/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform::ui {

std::shared_ptr<const Image> Image::fromData(const std::vector<std::uint8_t> &data) {
    if (data.empty()) {
        return nullptr;
    }
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new();
    bool loaded = gdk_pixbuf_loader_write(loader, data.data(), data.size(), nullptr) != FALSE;
    // The close comes first in the condition because a loader must be closed even after a failed
    // write.
    loaded = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && loaded;
    GdkPixbuf *pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::shared_ptr<const Image> image;
    if (pixbuf != nullptr) {
        // The loader owns pixbuf, while this call returns a new reference that needs its own
        // unref.
        GdkPixbuf *rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
        int width = gdk_pixbuf_get_width(rgba);
        int height = gdk_pixbuf_get_height(rgba);
        int stride = gdk_pixbuf_get_rowstride(rgba);
        const guint8 *pixels = gdk_pixbuf_read_pixels(rgba);
        std::vector<std::uint8_t> out;
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (int row = 0; row < height; ++row) {
            // Rows may carry padding at their end, so each starts at row * stride but only width *
            // 4 bytes are taken.
            const guint8 *start = pixels + static_cast<std::ptrdiff_t>(row) * stride;
            out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(width) * 4);
        }
        image = std::make_shared<const Image>(width, height, std::move(out));
        g_object_unref(rgba);
    }
    g_object_unref(loader);
    return image;
}

} // namespace platform::ui
