#pragma once
// What the poller observes on an X11 desktop each round: the window in front
// (EWMH's _NET_ACTIVE_WINDOW, its title, its process as the X server knows it
// and that process's executable) and how long the user has not touched
// keyboard or mouse (the MIT-SCREEN-SAVER extension).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform.h"
#include "platform/linux/desktop/x11_connection.h"

namespace harnwick {

// Titles are cut to this many UTF-16 units, as on Windows.
inline constexpr std::size_t k_title_units = 2048;
// How much of a title property is read. 2048 units take at most 6144 bytes of
// UTF-8 (three per unit) and fewer than 12288 of compound text (a charset switch
// before every character), so this always holds the whole cut title while a
// window with a title of megabytes costs no more than this.
inline constexpr long k_title_read_bytes = 16384;

// The executable's file name as the rules know it: the last part of `path`,
// ASCII lower-cased, with ".exe" appended, so that the catalog's and the user's
// ".exe" entries apply unchanged ("/usr/bin/Xterm" -> "xterm.exe"). A browser
// goes by the name the same browser has on Windows, where the catalog and the
// extension's tab reports know it: Debian's Chromium ("chromium") is
// "chrome.exe", Firefox ESR ("firefox-esr") "firefox.exe". The kernel's
// " (deleted)" mark, shown while a program runs from a binary that an update
// has replaced, is not part of the name. Empty for an empty path.
std::string exe_name_from_path(std::string_view path);

// The Windows program that Wine runs in a process whose executable is Wine's
// loader, from that process's command line as /proc/PID/cmdline gives it
// (arguments separated by NULs): the first argument, a Windows path
// ("C:\windows\system32\notepad.exe") or a Unix one, goes by the last part
// of that path, ASCII lower-cased as on Windows ("notepad.exe"). Empty when
// the command line names no program but the loader itself, as in the moment
// Wine starts.
std::string wine_program_name(std::string_view command_line);

// exe_name_from_path of /proc/PID/exe, or for a Windows program under Wine
// (whose executable is Wine's loader) its own name, wine_program_name; empty
// for pid 0, a process that is gone, or one whose executable cannot be read.
std::string executable_name(std::uint32_t pid);

class X11Sampler {
public:
    // `display_name` as for XOpenDisplay; empty means $DISPLAY.
    explicit X11Sampler(std::string display_name);

    // Opens the connection now rather than on the first sample; false when the
    // server cannot be reached (every call tries again).
    bool connect();

    // None when no window is in front (none active, the root, no window manager
    // that says which, no X server).
    std::optional<ForegroundSample> sample_foreground();

    // The sample for one window: also what a window that closes between the
    // requests gives, with whatever could still be read (an empty title, pid 0,
    // an empty executable name).
    ForegroundSample sample_window(NativeWindow window);

    // Whole seconds since the last keyboard or mouse input; 0 when unknown.
    std::uint32_t idle_seconds();

private:
    ForegroundSample sample_locked(::Window window);
    std::string read_title(::Window window);
    // The process that made the window, as the server knows it (X-Resource
    // 1.2); none when it cannot say: no such extension, a client from
    // another machine, a window that is gone.
    std::optional<std::uint32_t> server_pid(::Window window);

    std::mutex m_mutex;
    X11Connection m_connection;
    std::optional<bool> m_has_screensaver;  // asked once per connection
    std::optional<bool> m_has_client_pids;  // likewise
};

}  // namespace harnwick
