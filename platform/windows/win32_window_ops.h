#pragma once
// Operations on another program's window by its native handle: what the
// surfaces do to a distracting window and to their own overlays.

#include <windows.h>

#include <cstdint>
#include <expected>

#include "app/platform.h"

namespace harnwick {

inline HWND to_hwnd(NativeWindow window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

// ShowWindow reports the earlier visibility, not success, so this never fails.
std::expected<void, PlatformError> minimize_window(HWND window);
// Posts WM_CLOSE: the program may still ask to save or refuse.
std::expected<void, PlatformError> close_window(HWND window);
std::expected<WindowRect, PlatformError> window_rect(HWND window);
// Moves and sizes without activating the window or changing its stacking.
std::expected<void, PlatformError> place_window(HWND window, std::int32_t x, std::int32_t y,
                                                std::int32_t width, std::int32_t height);

}  // namespace harnwick
