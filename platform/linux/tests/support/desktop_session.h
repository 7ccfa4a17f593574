#pragma once
// A private desktop for tests that need real windows: an X server on a display
// it picks itself (Xvfb, or Xorg with the dummy driver for two monitors, which
// Xvfb cannot show GDK), the openbox window manager, a compositing manager
// and a headless Wayland compositor when asked for and a session bus of its
// own, each waited for until it answers, with private XDG folders. The programs and their arguments are the
// desktop's one description, desktop.json beside this file, which the
// end-to-end tests and scripts/run read too.
//
// While the session lives, this process's DISPLAY, DBUS_SESSION_BUS_ADDRESS
// and XDG_RUNTIME_DIR point at it, so that the code under test and every tool
// a test runs land there too; the old values come back when it ends. Programs
// that belong to the session (the shell, a tray) take `environment()`, which
// adds the private folders. Start it before any thread of the test exists: it
// changes the environment. Everything it started stops when it goes, and with
// the test process if that crashes.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace harnwick::testing {

struct DesktopOptions {
    bool two_monitors = false;  // Xorg + dummy driver: 1920x1080 at (0,0) and (1920,0); needs root
    int width = 0;              // Xvfb's screen; 0: the description's test screen
    int height = 0;
    bool window_manager = true;
    // A compositing manager, as most desktops run: without one, what a
    // transparent window leaves unpainted shows black and the pages take
    // their opaque look.
    bool compositor = false;
    bool session_bus = true;
    int scale = 1;  // GDK_SCALE for the session's programs
    // A headless Wayland compositor beside the X server, as in a Wayland
    // session whose X server is XWayland: the session's programs get its
    // WAYLAND_DISPLAY.
    bool wayland_compositor = false;
};

// An X server alone, beside the session: the description's one-monitor
// server with `extra_arguments`, for a test that needs a server unlike the
// session's (one without an extension, say). This process's environment stays
// as it is; the server stops with the object.
struct XServer {
    ChildProcess process;
    std::string display;  // ":N"
};
std::expected<XServer, std::string> start_x_server(const std::vector<std::string>& extra_arguments);

class DesktopSession {
public:
    explicit DesktopSession(DesktopOptions options = {});
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Empty when the session is up; else what failed.
    const std::string& failure() const { return m_failure; }
    const std::string& display() const { return m_display; }          // ":N"
    const std::string& bus_address() const { return m_bus_address; }  // empty without a bus
    // The Wayland compositor's socket in the runtime folder; empty without one.
    const std::string& wayland_display() const { return m_wayland_display; }
    // The session's folder: its logs, and whatever a test keeps there.
    std::filesystem::path root() const { return m_root ? m_root->path() : std::filesystem::path(); }
    // The session's folders: runtime, config, data, cache, home.
    std::filesystem::path folder(const std::string& name) const {
        if (name == "runtime") return m_runtime ? m_runtime->path() : std::filesystem::path();
        return root() / name;
    }

    // The environment of the session's programs, with `changes` applied (an
    // empty value removes a variable).
    Environment environment(const Environment& changes = {}) const;

private:
    void start();
    bool make_folders();
    bool start_x();
    bool start_bus();
    bool start_window_manager();
    bool start_compositor();
    bool start_wayland_compositor();
    // Starts one of the session's own programs; false, with the failure
    // noted, when it cannot be started.
    bool launch(ChildProcess& into, const std::vector<std::string>& argv,
                const ChildOptions& options);
    bool fail(std::string what);                               // notes what failed; false
    void set_env(const char* name, const std::string& value);  // empty: unset

    DesktopOptions m_options;
    std::optional<TempDir> m_root;
    std::optional<TempDir> m_runtime;
    std::string m_display;
    std::string m_bus_address;
    std::string m_wayland_display;
    std::string m_failure;
    ChildProcess m_x;
    ChildProcess m_bus;
    ChildProcess m_window_manager;
    ChildProcess m_compositor;
    ChildProcess m_wayland_compositor;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved_env;
};

}  // namespace harnwick::testing
