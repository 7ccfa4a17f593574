#pragma once
// Real X clients on the test desktop, and the stock tools (xdotool, xprop,
// xwininfo) that tell a test what the server and the window manager say,
// independently of the code under test. All of them use the session's
// display through DISPLAY.

#include <expected>
#include <string>
#include <vector>

#include "platform/linux/tests/support/x_windows.h"
#include "tests/support/child_process.h"

namespace harnwick::testing {

struct XClient {
    ChildProcess process;
    XWindowId window = 0;
};

// Starts `argv` (with LANG=C.UTF-8 and the `environment` changes) and waits
// until a viewable window of its process is managed: found by the process id
// it announces (_NET_WM_PID), or, for clients that announce none or whose
// window another process makes, by a title that matches `title_regex`.
std::expected<XClient, std::string> start_client(const std::vector<std::string>& argv,
                                                 const std::string& title_regex = {},
                                                 const Environment& environment = {});

// xterm running `sleep` (so it stays until closed), with its title from -T.
std::expected<XClient, std::string> start_xterm(const std::string& title,
                                                const std::vector<std::string>& extra = {});

// Whether the server still knows the window.
bool window_exists(XWindowId window);
// The root window's id.
XWindowId root_window();
// Activates the window through the window manager and waits until it is active.
bool activate_window(XWindowId window);
// Runs xdotool with these arguments (input as a user gives it: "mousemove",
// "click", "key" ...); true when it succeeded.
bool xdotool(const std::vector<std::string>& args);
// xprop's line for one property of a window ("WM_STATE(WM_STATE):" ...), or
// of the root when `window` is 0.
std::string xprop(XWindowId window, const std::string& property);
// Runs xprop with these arguments (after -id WINDOW, or -root for 0); true on success.
bool xprop_set(XWindowId window, const std::vector<std::string>& args);

}  // namespace harnwick::testing
