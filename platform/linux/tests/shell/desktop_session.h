#pragma once
// A private desktop for one test: an X server (Xvfb, or Xorg with the dummy
// driver for two monitors, which Xvfb cannot show), the openbox window
// manager and a session bus of its own, with private XDG folders. Programs
// of the session get its environment from `environment()`. Everything stops
// when the session goes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace harnwick::desktop_test {

struct DesktopOptions {
    bool two_monitors = false;  // Xorg + dummy driver: 1920x1080 at (0,0) and (1920,0)
    int width = 1280;           // Xvfb's screen
    int height = 1024;
    bool window_manager = true;
    bool session_bus = true;
    int scale = 1;  // GDK_SCALE for the session's programs
};

class DesktopSession {
public:
    explicit DesktopSession(DesktopOptions options = {});
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Empty when the session is up; else what failed.
    const std::string& failure() const { return m_failure; }
    const std::string& display() const { return m_display; }
    const std::string& bus_address() const { return m_bus_address; }
    const std::filesystem::path& root() const { return m_root; }
    // The session's folders: runtime, config, data, cache, home.
    std::filesystem::path folder(const std::string& name) const {
        return name == "runtime" ? m_runtime : m_root / name;
    }

    // The environment of the session's programs, with `changes` applied (an
    // empty value removes a variable).
    Environment environment(const Environment& changes = {}) const;

    ChildProcess start(const std::vector<std::string>& argv, const Environment& changes = {},
                       bool pipe_stdin = false, bool pipe_stdout = false) const;
    ToolResult run(const std::vector<std::string>& argv, const Environment& changes = {}) const;

private:
    bool start_x();
    bool start_window_manager();
    bool start_bus();
    std::string xorg_config() const;

    DesktopOptions m_options;
    std::filesystem::path m_root;
    std::filesystem::path m_runtime;
    std::string m_display;
    std::string m_bus_address;
    std::string m_failure;
    ChildProcess m_x;
    ChildProcess m_wm;
    ChildProcess m_bus;
};

}  // namespace harnwick::desktop_test
