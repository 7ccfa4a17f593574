#pragma once
// A private desktop for tests that need real windows: Xvfb on a display it
// picks itself, the openbox window manager, and a session bus of its own, each
// waited for until it answers. While the session lives, this process's
// DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR point at it (so every
// program a test starts lands there too); the old values come back when it ends.
// Start it before any thread of the test exists: it changes the environment.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/tests/child_process.h"

namespace harnwick::testing {

class DesktopSession {
public:
    struct Options {
        bool window_manager = true;
        bool session_bus = true;
        std::string screen = "1280x800x24";  // Xvfb's WIDTHxHEIGHTxDEPTH
    };

    static std::expected<std::unique_ptr<DesktopSession>, std::string> start(const Options& options);
    static std::expected<std::unique_ptr<DesktopSession>, std::string> start() {
        return start(Options{});
    }
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& display() const { return m_display; }          // ":N"
    const std::string& bus_address() const { return m_bus_address; }  // empty without a bus
    const std::filesystem::path& runtime_dir() const { return m_runtime_dir; }

private:
    DesktopSession() = default;
    std::expected<void, std::string> start_server(const Options& options);
    std::expected<void, std::string> start_bus();
    std::expected<void, std::string> start_window_manager();
    void set_env(const char* name, const std::string& value);

    std::filesystem::path m_runtime_dir;
    std::string m_display;
    std::string m_bus_address;
    ChildProcess m_server;
    ChildProcess m_bus;
    ChildProcess m_window_manager;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved_env;
};

}  // namespace harnwick::testing
