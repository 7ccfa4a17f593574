#include "platform/windows/win32_icon.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace harnwick {
namespace {

// Copies a bitmap as 32-bit pixels, rows from the top.
bool read_pixels(HDC dc, HBITMAP bitmap, LONG width, LONG height, std::vector<std::uint8_t>& out) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    const int lines =
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS);
    return lines == height;
}

}  // namespace

std::expected<RgbaImage, std::string> icon_pixels(HICON icon) {
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts)) return std::unexpected("the icon cannot be read");
    struct Release {
        ICONINFO& parts;
        ~Release() {
            if (parts.hbmColor != nullptr) DeleteObject(parts.hbmColor);
            if (parts.hbmMask != nullptr) DeleteObject(parts.hbmMask);
        }
    } release{parts};
    if (parts.hbmColor == nullptr) return std::unexpected("monochrome icons are not supported");

    BITMAP shape{};
    if (GetObjectW(parts.hbmColor, sizeof shape, &shape) == 0 || shape.bmWidth <= 0 ||
        shape.bmHeight <= 0) {
        return std::unexpected("the icon's colour bitmap cannot be read");
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return std::unexpected("no device context for the icon");
    std::vector<std::uint8_t> pixels;
    const bool colour_read = read_pixels(dc, parts.hbmColor, shape.bmWidth, shape.bmHeight, pixels);
    bool has_alpha = false;
    for (std::size_t i = 3; i < pixels.size(); i += 4) has_alpha = has_alpha || pixels[i] != 0;
    bool mask_read = true;
    if (colour_read && !has_alpha) {
        // An icon without alpha: opaque where the AND mask is 0, clear elsewhere.
        std::vector<std::uint8_t> mask;
        mask_read = parts.hbmMask != nullptr &&
                    read_pixels(dc, parts.hbmMask, shape.bmWidth, shape.bmHeight, mask);
        for (std::size_t i = 0; mask_read && i < pixels.size(); i += 4) {
            const bool clear = mask[i] != 0 || mask[i + 1] != 0 || mask[i + 2] != 0;
            pixels[i + 3] = clear ? 0 : 255;
        }
    }
    DeleteDC(dc);
    if (!colour_read) return std::unexpected("the icon's colour bitmap cannot be read");
    if (!mask_read) return std::unexpected("the icon's mask cannot be read");

    for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return RgbaImage{static_cast<std::uint32_t>(shape.bmWidth),
                     static_cast<std::uint32_t>(shape.bmHeight), std::move(pixels)};
}

std::expected<RgbaImage, std::string> load_icon_resource(HMODULE module) {
    const int width = icon_edge_or_default(GetSystemMetrics(SM_CXICON));
    const int height = icon_edge_or_default(GetSystemMetrics(SM_CYICON));
    HANDLE loaded = LoadImageW(module, MAKEINTRESOURCEW(k_window_icon_resource), IMAGE_ICON, width,
                               height, LR_DEFAULTCOLOR);
    if (loaded == nullptr) return std::unexpected("the icon resource cannot be loaded");
    auto* icon = static_cast<HICON>(loaded);
    auto pixels = icon_pixels(icon);
    DestroyIcon(icon);
    return pixels;
}

std::optional<RgbaImage> load_window_icon() {
    auto pixels = load_icon_resource(GetModuleHandleW(nullptr));
    if (!pixels) return std::nullopt;
    return std::move(*pixels);
}

}  // namespace harnwick
