#pragma once
// The windows' icon on a Linux desktop: the program's own picture, decoded
// from the PNG compiled into it. Window managers ask for 16 to 64 pixels and
// scale down well from 128, so the larger 256 would only cost memory in every
// window's icon property.

#include <optional>
#include <span>

#include "app/app_context.h"

namespace harnwick::linux_shell {

// The RGBA pixels of a PNG picture (straight alpha, rows from the top), or
// none when the bytes are not one. Touches no GTK object: start-up calls it
// on a thread of its own before GTK is initialised.
std::optional<RgbaImage> rgba_from_png(std::span<const unsigned char> png);

// The program's window icon, 128 pixels square.
std::optional<RgbaImage> load_window_icon();

}  // namespace harnwick::linux_shell
