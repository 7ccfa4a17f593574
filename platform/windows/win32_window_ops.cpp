#include "platform/windows/win32_window_ops.h"

#include <cstdio>
#include <string>

namespace harnwick {
namespace {

PlatformError last_error(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (error %lu)", what,
                  static_cast<unsigned long>(GetLastError()));
    return PlatformError{text};
}

}  // namespace

std::expected<void, PlatformError> minimize_window(HWND window) {
    ShowWindow(window, SW_MINIMIZE);
    return {};
}

std::expected<void, PlatformError> close_window(HWND window) {
    if (!PostMessageW(window, WM_CLOSE, 0, 0)) return std::unexpected(last_error("PostMessageW"));
    return {};
}

std::expected<WindowRect, PlatformError> window_rect(HWND window) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return std::unexpected(last_error("GetWindowRect"));
    return WindowRect{rect.left, rect.top, rect.right, rect.bottom};
}

std::expected<void, PlatformError> place_window(HWND window, std::int32_t x, std::int32_t y,
                                                std::int32_t width, std::int32_t height) {
    if (!SetWindowPos(window, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER)) {
        return std::unexpected(last_error("SetWindowPos"));
    }
    return {};
}

}  // namespace harnwick
