#pragma once
// Operations on another program's window by its X11 id: what the surfaces do to
// a distracting window and to their own overlays. Every operation goes through
// the window manager the way a pager or taskbar would, so that the manager's
// idea of the window stays true.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "app/platform.h"
#include "platform/linux/desktop/x11_connection.h"

namespace harnwick {

class X11WindowOps {
public:
    // `display_name` as for XOpenDisplay; empty means $DISPLAY.
    explicit X11WindowOps(std::string display_name);

    // Asks the window manager to iconify the window (ICCCM's WM_CHANGE_STATE).
    std::expected<void, PlatformError> minimize_window(NativeWindow window);
    // Asks the window manager to close it (_NET_CLOSE_WINDOW, as a pager does):
    // the program may still ask to save or refuse.
    std::expected<void, PlatformError> close_window(NativeWindow window);
    // The outer rectangle in root coordinates, the window manager's frame and
    // the border included.
    std::expected<WindowRect, PlatformError> window_rect(NativeWindow window);
    // Moves and sizes so that the outer rectangle becomes the one given, without
    // activating the window or changing its stacking.
    std::expected<void, PlatformError> place_window(NativeWindow window, std::int32_t x,
                                                    std::int32_t y, std::int32_t width,
                                                    std::int32_t height);
    // The process id the window announces (_NET_WM_PID); none when it
    // announces none or is gone.
    std::optional<std::uint32_t> window_pid(NativeWindow window);

private:
    struct Geometry {
        WindowRect outer;
        std::int32_t client_width = 0;
        std::int32_t client_height = 0;
    };

    std::expected<void, PlatformError> open_and_check(const char* what, ::Window window);
    std::expected<Geometry, PlatformError> geometry(const char* what, ::Window window);
    std::expected<void, PlatformError> finish(const char* what);
    PlatformError failure(const char* what, unsigned char code) const;

    // Calls may come from any thread that runs the publishing tail: one at a
    // time on this connection.
    std::mutex m_mutex;
    X11Connection m_connection;
};

}  // namespace harnwick
