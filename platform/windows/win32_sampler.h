#pragma once
// What the poller observes on Windows each round: the window in front (title,
// process id, executable name) and how long the user has not touched the
// keyboard or mouse.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/platform.h"

namespace harnwick {

// Window titles are read up to this many UTF-16 units, executable paths into a
// buffer of k_exe_path_units.
inline constexpr int k_title_units = 2048;
inline constexpr DWORD k_exe_path_units = 1024;

// None when no window is in front (the desktop during a switch, a locked screen).
std::optional<ForegroundSample> sample_foreground();

// The sample for one window: also what a window that closes between the calls
// gives, with whatever could still be read.
ForegroundSample sample_window(HWND window);

// The lower-cased file name of the process's executable; empty when the process
// is gone, protected or otherwise unreadable, and for pid 0.
std::string executable_name(DWORD pid);

// Whole seconds since the last keyboard or mouse input; 0 when Windows cannot tell.
std::uint32_t idle_seconds();

// (now - last_input) in 32-bit unsigned arithmetic, so a tick counter that has
// wrapped since the input (every 49.7 days) still gives the true difference.
constexpr std::uint32_t idle_seconds_between(std::uint32_t now_ms, std::uint32_t last_input_ms) {
    return (now_ms - last_input_ms) / 1000U;
}

}  // namespace harnwick
