/*
 * Turns PNG bytes into a GdkPixbuf through a PNG-only loader, and flattens a pixbuf into ARGB
 * bytes. pixbuf_from_png reports each failure as text, taken from the GError when there is one.
 * argb_pixmap reads the pixels row by row and writes four bytes per pixel.
 */
#include "platform/linux/shell/png_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace harnwick::linux_shell {

std::expected<GdkPixbuf*, std::string> pixbuf_from_png(std::span<const unsigned char> png) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
    if (!loader) {
        std::string text = error ? error->message : "no PNG loader";
        if (error) g_error_free(error);
        return std::unexpected(text);
    }
    const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error);
    // The loader is closed even after a failed write. The error slot is passed only when the write
    // succeeded, since a failed write has already filled `error` and a GError must not be set
    // twice.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns its pixbuf, so the caller's own reference is taken before the loader is
    // released.
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    if (!pixbuf) {
        std::string text = error ? error->message : "not a PNG picture";
        if (error) g_error_free(error);
        return std::unexpected("tray picture: " + text);
    }
    return pixbuf;
}

ArgbPixmap argb_pixmap(GdkPixbuf* pixbuf) {
    ArgbPixmap out;
    out.width = gdk_pixbuf_get_width(pixbuf);
    out.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // The product is taken in size_t so that large sizes do not overflow int.
    out.bytes.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) *
                      4);
    for (int y = 0; y < out.height; ++y) {
        // Rows are found by the row stride, which may be larger than width times channels.
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < out.width; ++x) {
            const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
            // A pixbuf without alpha gives opaque pixels: RGB bytes 10, 20, 30 become FF 0A 14 1E.
            out.bytes.push_back(alpha ? p[3] : 0xFF);
            out.bytes.push_back(p[0]);
            out.bytes.push_back(p[1]);
            out.bytes.push_back(p[2]);
        }
    }
    return out;
}

}  // namespace harnwick::linux_shell
