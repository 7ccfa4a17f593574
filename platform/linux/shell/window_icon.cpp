/*
 * Decodes PNG bytes through a GdkPixbuf and copies the pixels into a packed RGBA buffer, four
 * bytes per pixel and row after row, without the pixbuf's row padding. Three-channel pictures gain
 * an opaque alpha. load_window_icon runs this on the embedded 128-pixel icon.
 */
#include "platform/linux/shell/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "app/resources/embedded.h"
#include "platform/linux/shell/png_image.h"

namespace harnwick::linux_shell {

std::optional<RgbaImage> rgba_from_png(std::span<const unsigned char> png) {
    auto decoded = pixbuf_from_png(png);
    if (!decoded) return std::nullopt;
    GdkPixbuf* pixbuf = *decoded;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Rows may be padded: a 3-pixel RGB row holds 9 bytes of pixels but can be 12 bytes apart.
    const auto stride = static_cast<std::ptrdiff_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba.reserve(std::size_t{image.width} * image.height * 4);
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + y * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
            // GdkPixbuf alpha is not premultiplied, so it is copied as is; without alpha, 0xFF
            // makes each pixel opaque.
            image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], alpha ? p[3] : guint8{0xFF}});
        }
    }
    g_object_unref(pixbuf);
    // A picture with no pixels counts as no picture.
    if (image.rgba.empty()) return std::nullopt;
    return image;
}

std::optional<RgbaImage> load_window_icon() { return rgba_from_png(embedded::icon_128); }

}  // namespace harnwick::linux_shell
