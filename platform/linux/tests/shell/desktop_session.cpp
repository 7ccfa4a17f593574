/*
 * Builds a private desktop for one test: a temporary folder tree, then an X server, an optional
 * session bus and an optional window manager, in that order. The order matters because the later
 * programs get environment(), which carries the display and bus address found by the earlier ones.
 * A step that fails records a message in m_failure, and the constructor returns without trying the
 * later steps. The destructor stops the children in reverse order and removes both folders unless
 * HARNWICK_KEEP_DESKTOP is set. start and run hand the session's environment to ChildProcess and
 * run_tool.
 */
#include "desktop_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace harnwick::desktop_test {

namespace {

using namespace std::chrono_literals;

// Uses HARNWICK_TEST_TMP when set and not empty, else the system temporary folder. mkdtemp
// replaces the six X characters in place, and an empty path marks failure.
std::filesystem::path make_root() {
    const char* base = std::getenv("HARNWICK_TEST_TMP");
    std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / "desktop-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// Reads a line that a starting program writes on its extra descriptor.
std::string read_line(int fd, std::chrono::milliseconds timeout) {
    // Collects until a newline appears, the deadline passes or the stream ends, then returns what
    // precedes the first newline. "12\n" gives "12", and text with no newline gives an empty
    // string.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (!read_some(fd, text, 50ms)) break;
    }
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

// Opens a fresh connection on each call and reports whether the root window's
// _NET_SUPPORTING_WM_CHECK property holds exactly one window, which an EWMH window manager sets
// once it runs. A display that cannot be opened counts as not ready.
bool window_manager_ready(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    XCloseDisplay(x);
    return found;
}

}  // namespace

DesktopSession::DesktopSession(DesktopOptions options) : m_options(options) {
    m_root = make_root();
    if (m_root.empty()) {
        m_failure = "cannot make the session's folder";
        return;
    }
    // These folders back the XDG variables and HOME set by environment().
    for (const char* name : {"config", "data", "cache", "home"})
        std::filesystem::create_directories(m_root / name);
    // The runtime folder is short, as /run/user/N is: sockets live there, and
    // their paths have a limit of about a hundred bytes.
    std::string runtime = "/tmp/hwk-run-XXXXXX";
    if (!::mkdtemp(runtime.data())) {
        m_failure = "cannot make the runtime folder";
        return;
    }
    m_runtime = runtime;
    // X comes first because the bus and the window manager are started with DISPLAY taken from
    // m_display.
    if (!start_x()) return;
    if (m_options.session_bus && !start_bus()) return;
    if (m_options.window_manager && !start_window_manager()) return;
}

// The window manager and the bus stop before the X server they were started against.
DesktopSession::~DesktopSession() {
    m_wm.stop();
    m_bus.stop();
    m_x.stop();
    std::error_code ignored;
    // With HARNWICK_KEEP_DESKTOP set, both folders and their logs stay on disk.
    if (!m_root.empty() && !std::getenv("HARNWICK_KEEP_DESKTOP")) {
        std::filesystem::remove_all(m_root, ignored);
        if (!m_runtime.empty()) std::filesystem::remove_all(m_runtime, ignored);
    }
}

// The screen's Virtual size of 3840 by 1080 spans both 1920 by 1080 outputs, with the right one
// placed at x 1920.
std::string DesktopSession::xorg_config() const {
    // Two outputs of the dummy driver, side by side. Without "Enable" only the
    // first output comes up.
    return R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "AutoAddGPU" "false"
  Option "AllowMouseOpenFail" "true"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
  Option "Monitor-DUMMY0" "left"
  Option "Monitor-DUMMY1" "right"
EndSection
Section "Monitor"
  Identifier "left"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Option "PreferredMode" "1920x1080"
  Option "Position" "0 0"
  Option "Primary" "true"
  Option "Enable" "true"
EndSection
Section "Monitor"
  Identifier "right"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Option "PreferredMode" "1920x1080"
  Option "Position" "1920 0"
  Option "Enable" "true"
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "left"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1080
  EndSubSection
EndSection
)";
}

bool DesktopSession::start_x() {
    // The server picks a free display itself and says which on descriptor 3,
    // so sessions of tests running side by side never collide.
    std::vector<std::string> argv;
    if (m_options.two_monitors) {
        const auto config = m_root / "xorg.conf";
        // The temporary stream is destroyed, and so the file closed, at the end of this statement,
        // before Xorg reads it.
        std::ofstream(config) << xorg_config();
        argv = {"Xorg", "-displayfd", "3", "-config", config.string(), "-noreset", "-nolisten", "tcp",
                "-logfile", (m_root / "xorg.log").string(), "-novtswitch", "-sharevts"};
    } else {
        argv = {"Xvfb", "-displayfd", "3", "-screen", "0",
                std::to_string(m_options.width) + "x" + std::to_string(m_options.height) + "x24",
                "-nolisten", "tcp", "-noreset"};
    }
    // The server gets the test's own environment unchanged. Descriptor 3 is the write end of the
    // extra pipe that -displayfd names, and the server's output goes to x.log.
    m_x = ChildProcess(argv, ChildOptions{environment_with({}), false, false, 3,
                                          (m_root / "x.log").string()});
    if (!m_x.started()) {
        m_failure = "cannot start " + argv[0];
        return false;
    }
    // The server writes its display number and a newline, so "7" becomes the display ":7".
    const std::string number = read_line(m_x.extra_fd(), 15s);
    if (number.empty()) {
        m_failure = argv[0] + " did not start";
        return false;
    }
    m_display = ":" + number;
    return true;
}

bool DesktopSession::start_bus() {
    // The bus gets the session's environment without any bus address. --print-address=3 makes it
    // write its address as one line on the extra pipe.
    m_bus = ChildProcess({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
                         ChildOptions{environment({{"DBUS_SESSION_BUS_ADDRESS", ""}}), false, false, 3,
                                      (m_root / "bus.log").string()});
    // A bus that did not start, or printed nothing within 10 seconds, leaves the address empty.
    m_bus_address = m_bus.started() ? read_line(m_bus.extra_fd(), 10s) : std::string();
    if (m_bus_address.empty()) {
        m_failure = "the session bus did not start";
        return false;
    }
    return true;
}

bool DesktopSession::start_window_manager() {
    m_wm = ChildProcess({"openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"},
                        ChildOptions{environment(), false, false, std::nullopt,
                                     (m_root / "openbox.log").string()});
    // Polls every 20 ms for up to 15 seconds. An openbox that has already exited ends the wait
    // early, and running() reaps it.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (window_manager_ready(m_display)) return true;
        if (!m_wm.running()) break;
        std::this_thread::sleep_for(20ms);
    }
    m_failure = "openbox did not start";
    return false;
}

Environment DesktopSession::environment(const Environment& changes) const {
    // environment_with removes the empty values here. WAYLAND_DISPLAY is always dropped, and
    // GDK_SCALE is set only for a scale above 1 (scale 2 gives GDK_SCALE=2). Without a bus, the
    // empty address drops DBUS_SESSION_BUS_ADDRESS.
    Environment base{
        {"DISPLAY", m_display},
        {"XDG_RUNTIME_DIR", m_runtime.string()},
        {"XDG_CONFIG_HOME", folder("config").string()},
        {"XDG_DATA_HOME", folder("data").string()},
        {"XDG_CACHE_HOME", folder("cache").string()},
        {"HOME", folder("home").string()},
        {"DBUS_SESSION_BUS_ADDRESS", m_bus_address},
        {"GDK_BACKEND", "x11"},
        // No accessibility bus: nothing here reads the tree, and it would
        // start one more daemon per program.
        {"NO_AT_BRIDGE", "1"},
        {"GDK_SCALE", m_options.scale > 1 ? std::to_string(m_options.scale) : std::string()},
        {"WAYLAND_DISPLAY", ""},
    };
    // Changes override these values, and an empty change removes the variable once
    // environment_with runs.
    for (const auto& [name, value] : changes) base[name] = value;
    return environment_with(base);
}

ChildProcess DesktopSession::start(const std::vector<std::string>& argv, const Environment& changes,
                                   bool pipe_stdin, bool pipe_stdout) const {
    // No log path is given, so the program writes to the test's own standard output and error.
    return ChildProcess(argv, ChildOptions{environment(changes), pipe_stdin, pipe_stdout, std::nullopt, {}});
}

ToolResult DesktopSession::run(const std::vector<std::string>& argv, const Environment& changes) const {
    // run_tool's default timeout of 20 seconds applies.
    return run_tool(argv, environment(changes));
}

}  // namespace harnwick::desktop_test
