#pragma once
// Tray pictures: PNG bytes to a GdkPixbuf, and a pixbuf's pixels in the
// StatusNotifierItem's pixmap form (ARGB32, network byte order).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace harnwick::linux_shell {

// A new pixbuf (the caller holds its reference), or why the bytes are not a
// PNG picture. Safe on any thread.
std::expected<GdkPixbuf*, std::string> pixbuf_from_png(std::span<const unsigned char> png);

struct ArgbPixmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;  // A, R, G, B per pixel, rows from the top
};

ArgbPixmap argb_pixmap(GdkPixbuf* pixbuf);

}  // namespace harnwick::linux_shell
