#pragma once
// What the core asks of the operating system: the foreground sample, idle time,
// media playback, operations on other programs' windows and random bytes (the
// data folder is the shell's to name). Linux (X11), Windows (Win32) and test
// implementations stand side by side; the core sees only this interface.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace harnwick {

// An X11 window id on Linux, an HWND on Windows; opaque to the core.
using NativeWindow = std::uint64_t;

struct ForegroundSample {
    NativeWindow window = 0;
    std::string title;  // UTF-8, at most 2048 UTF-16 units of the original
    std::string exe;    // executable file name, ASCII lower-cased; empty when unreadable
    std::uint32_t pid = 0;
    bool operator==(const ForegroundSample&) const = default;
};

// A window's outer rectangle in physical pixels, as the OS reports it.
struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const WindowRect&) const = default;
};

// Failures of the OS side carry a short description for the log.
struct PlatformError {
    std::string message;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Called once on the poll thread before its first round (COM on Windows).
    virtual void init_poll_thread() {}

    // The window in front; none when no window is in front.
    virtual std::optional<ForegroundSample> sample_foreground() = 0;
    // Whole seconds since the last keyboard or mouse input; 0 when unknown.
    virtual std::uint32_t idle_seconds() = 0;
    // Whether any media session is playing.
    virtual std::expected<bool, PlatformError> media_playing() = 0;
    virtual std::uint32_t current_process_id() = 0;

    // Operations on another program's window.
    virtual std::expected<void, PlatformError> minimize_window(NativeWindow window) = 0;
    virtual std::expected<void, PlatformError> close_window(NativeWindow window) = 0;
    virtual std::expected<WindowRect, PlatformError> window_rect(NativeWindow window) = 0;
    // Moves and sizes a window without activating it or changing its stacking.
    virtual std::expected<void, PlatformError> place_window(NativeWindow window, std::int32_t x,
                                                            std::int32_t y, std::int32_t width,
                                                            std::int32_t height) = 0;

    // Fills `out` from the OS's cryptographic random source.
    virtual std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out) = 0;
};

}  // namespace harnwick
