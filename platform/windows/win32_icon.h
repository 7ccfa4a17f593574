#pragma once
// The program's window icon, read from its own icon resource and handed to the
// shell as RGBA pixels.

#include <windows.h>

#include <expected>
#include <optional>
#include <string>

#include "app/app_context.h"

namespace harnwick {

// The group icon every Harnwick window carries.
inline constexpr WORD k_window_icon_resource = 32512;

// The large-icon edge Windows reports, or 32 when it reports nothing usable.
constexpr int icon_edge_or_default(int reported) { return reported < 1 ? 32 : reported; }

// The icon's pixels, rows from the top, 4 bytes a pixel in R, G, B, A order. An
// icon whose colour bitmap holds no alpha takes it from its mask. Both bitmaps
// are released; the icon itself stays the caller's.
std::expected<RgbaImage, std::string> icon_pixels(HICON icon);

// Resource 32512 of `module` at the large-icon size, as pixels.
std::expected<RgbaImage, std::string> load_icon_resource(HMODULE module);

// The executable's own icon; none on any failure, and the windows then carry
// no custom icon.
std::optional<RgbaImage> load_window_icon();

}  // namespace harnwick
