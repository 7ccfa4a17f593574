#include "platform/linux/tests/desktop_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace harnwick::testing {
namespace {

constexpr std::chrono::milliseconds k_start_timeout{15000};

// A pipe whose read end the caller keeps: the server writes one line to the
// other end (its descriptor 3) once it is ready.
struct AnnouncePipe {
    int read_fd = -1;
    int write_fd = -1;
    AnnouncePipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) read_fd = fds[0], write_fd = fds[1];
    }
    ~AnnouncePipe() {
        if (read_fd >= 0) close(read_fd);
        close_write();
    }
    void close_write() {
        if (write_fd >= 0) close(write_fd);
        write_fd = -1;
    }
    bool ok() const { return read_fd >= 0; }
};

// Whether a window manager that follows EWMH has announced itself on the root.
bool window_manager_ready(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool ready = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &items, &after,
                                          &data) == Success &&
                       type == XA_WINDOW && items == 1;
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return ready;
}

}  // namespace

std::expected<std::unique_ptr<DesktopSession>, std::string> DesktopSession::start(
    const Options& options) {
    std::unique_ptr<DesktopSession> session(new DesktopSession);
    std::string pattern = (std::filesystem::temp_directory_path() / "harnwick-desktop-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return std::unexpected(std::string("cannot make a runtime folder"));
    }
    session->m_runtime_dir = pattern;  // mkdtemp makes it 0700, as XDG asks
    session->set_env("XDG_RUNTIME_DIR", pattern);

    if (auto started = session->start_server(options); !started) {
        return std::unexpected(started.error());
    }
    // The bus starts after DISPLAY is set: services it starts inherit it.
    if (options.session_bus) {
        if (auto started = session->start_bus(); !started) return std::unexpected(started.error());
    }
    if (options.window_manager) {
        if (auto started = session->start_window_manager(); !started) {
            return std::unexpected(started.error());
        }
    }
    return session;
}

std::expected<void, std::string> DesktopSession::start_server(const Options& options) {
    AnnouncePipe announce;
    if (!announce.ok()) return std::unexpected(std::string("pipe failed"));
    ChildProcess::Options spawn_options;
    spawn_options.quiet = true;
    spawn_options.fd3 = announce.write_fd;
    // -displayfd: the server takes the first free display itself and writes
    // its number once it accepts clients, so parallel runs never collide.
    auto server = ChildProcess::spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset",
                                       "-screen", "0", options.screen},
                                      spawn_options);
    if (!server) return std::unexpected(server.error());
    m_server = std::move(*server);
    announce.close_write();
    const auto number = read_line(announce.read_fd, m_server, k_start_timeout);
    if (!number || number->empty()) return std::unexpected(std::string("Xvfb did not start"));
    m_display = ":" + *number;
    set_env("DISPLAY", m_display);
    return {};
}

std::expected<void, std::string> DesktopSession::start_bus() {
    AnnouncePipe announce;
    if (!announce.ok()) return std::unexpected(std::string("pipe failed"));
    ChildProcess::Options spawn_options;
    spawn_options.quiet = true;
    spawn_options.fd3 = announce.write_fd;
    const std::string address = "unix:path=" + (m_runtime_dir / "bus").string();
    auto bus = ChildProcess::spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    "--address=" + address, "--print-address=3"},
                                   spawn_options);
    if (!bus) return std::unexpected(bus.error());
    m_bus = std::move(*bus);
    announce.close_write();
    const auto printed = read_line(announce.read_fd, m_bus, k_start_timeout);
    if (!printed || printed->empty()) {
        return std::unexpected(std::string("dbus-daemon did not start"));
    }
    m_bus_address = *printed;
    set_env("DBUS_SESSION_BUS_ADDRESS", m_bus_address);
    return {};
}

std::expected<void, std::string> DesktopSession::start_window_manager() {
    ChildProcess::Options spawn_options;
    spawn_options.quiet = true;
    auto manager = ChildProcess::spawn({"openbox", "--sm-disable"}, spawn_options);
    if (!manager) return std::unexpected(manager.error());
    m_window_manager = std::move(*manager);
    const bool ready = wait_until(
        [this] { return !m_window_manager.running() || window_manager_ready(m_display); },
        k_start_timeout);
    if (!ready || !m_window_manager.running()) {
        return std::unexpected(std::string("openbox did not start"));
    }
    return {};
}

void DesktopSession::set_env(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    m_saved_env.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
}

DesktopSession::~DesktopSession() {
    m_window_manager.stop();
    m_bus.stop();
    m_server.stop();
    for (auto it = m_saved_env.rbegin(); it != m_saved_env.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    std::error_code ignored;
    if (!m_runtime_dir.empty()) std::filesystem::remove_all(m_runtime_dir, ignored);
}

}  // namespace harnwick::testing
