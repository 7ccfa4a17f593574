/*
 * Starts the private desktop from the description file: the folders, then an X server, then the
 * bus, window manager, X compositor and Wayland compositor as the options ask. Each program is
 * launched through launch and waited on until it shows it is ready. Each start step returns false
 * once fail has stored the reason, so start stops at the first failure and no later program is
 * launched. JSON errors in the description arrive as exceptions, which the constructor catches.
 * set_env saves each variable's value from before the session, so the destructor can restore it
 * after stopping the programs in the reverse of their start order. start_x_server reuses the same
 * description and readiness reading for a lone server and leaves the environment alone.
 */
#include "platform/linux/tests/support/desktop_session.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/linux/tests/support/x_windows.h"
#include "tests/support/patience.h"

namespace harnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The one start-up limit for every program here and for start_x_server.
constexpr std::chrono::milliseconds k_start_timeout = 15s;

// The line a starting server writes on its extra descriptor once it is
// ready; empty when it ends first or `timeout` (stretched by the tests'
// patience) passes.
std::string announced_line(ChildProcess& server, std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = Clock::now() + patient(timeout);
    bool open = true;
    // Reads in 50 ms slices until a newline arrives, the descriptor closes or the deadline passes.
    while (open && text.find('\n') == std::string::npos && Clock::now() < deadline) {
        const std::size_t before = text.size();
        open = read_some(server.extra_fd(), text, 50ms);
        // An empty read alone does not end the wait; an empty read from a process that has exited
        // does, so a dead server is not waited on for the whole timeout.
        if (open && text.size() == before && !server.running()) open = false;
    }
    // Only a whole line counts: "12\n" gives "12", while a bare "12" with no newline gives empty,
    // which callers treat as a failed start.
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

// The desktop's one description, read once; a discarded value when it
// cannot be read.
const nlohmann::json& description() {
    // The static is parsed on the first call only; allow_exceptions false makes a bad or missing
    // file a discarded value instead of a throw.
    static const nlohmann::json parsed = [] {
        std::ifstream in(HARNWICK_DESKTOP_DESCRIPTION);
        return nlohmann::json::parse(in, nullptr, false);
    }();
    return parsed;
}

// A program's arguments from the description, with each "{name}" replaced
// by its value.
std::vector<std::string> arguments(const nlohmann::json& list,
                                   const std::map<std::string, std::string>& values = {}) {
    std::vector<std::string> argv;
    // get<std::string> throws on a non-string item, and callers turn that into their description
    // error.
    for (const auto& item : list) {
        auto text = item.get<std::string>();
        for (const auto& [name, value] : values) {
            const std::string mark = "{" + name + "}";
            // The search resumes past the inserted value, so a value containing its own mark is
            // not replaced again; "-displayfd {fd}" with fd "3" becomes "-displayfd 3".
            for (auto at = text.find(mark); at != std::string::npos;
                 at = text.find(mark, at + value.size())) {
                text.replace(at, mark.size(), value);
            }
        }
        argv.push_back(std::move(text));
    }
    return argv;
}

}  // namespace

std::expected<XServer, std::string> start_x_server(
    const std::vector<std::string>& extra_arguments) {
    // The same check as the constructor, but reported as the error value rather than a stored
    // failure.
    if (description().is_discarded())
        return std::unexpected(std::string("cannot read the desktop's description"));
    std::vector<std::string> argv;
    try {
        // at throws on a missing key and get<int> on a wrong type; both become the error text
        // below.
        const auto& screen = description().at("test_screen");
        argv = arguments(description().at("x_server").at("one_monitor"),
                         {{"fd", "3"},
                          {"width", std::to_string(screen.at("width").get<int>())},
                          {"height", std::to_string(screen.at("height").get<int>())}});
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string("the desktop's description: ") + error.what());
    }
    // Extra arguments follow the description's and are not substituted.
    argv.insert(argv.end(), extra_arguments.begin(), extra_arguments.end());
    // Descriptor 3 in the child is the pipe that announced_line reads, matching the "{fd}" value
    // above.
    auto process = ChildProcess::spawn(argv, {.pipe_fd = 3, .log_path = "/dev/null"});
    if (!process) return std::unexpected(process.error());
    const std::string number = announced_line(*process, k_start_timeout);
    if (number.empty()) return std::unexpected(argv[0] + " did not start");
    return XServer{std::move(*process), ":" + number};
}

// Failure is stored, not thrown: a test checks failure() after construction.
DesktopSession::DesktopSession(DesktopOptions options) : m_options(options) {
    if (description().is_discarded()) {
        fail(std::string("cannot read the desktop's description ") + HARNWICK_DESKTOP_DESCRIPTION);
        return;
    }
    try {
        start();
    } catch (const nlohmann::json::exception& error) {
        fail(std::string("the desktop's description: ") + error.what());
    }
}

void DesktopSession::start() {
    if (!make_folders()) return;
    set_env("XDG_RUNTIME_DIR", folder("runtime").string());
    // Until the session's own bus is up, nothing may reach another one.
    set_env("DBUS_SESSION_BUS_ADDRESS", "");
    if (!start_x()) return;
    set_env("DISPLAY", m_display);
    // The bus starts after DISPLAY is known: services it starts inherit it.
    if (m_options.session_bus) {
        if (!start_bus()) return;
        set_env("DBUS_SESSION_BUS_ADDRESS", m_bus_address);
    }
    // Each optional program starts only if every earlier step succeeded.
    if (m_options.window_manager && !start_window_manager()) return;
    if (m_options.compositor && !start_compositor()) return;
    if (m_options.wayland_compositor && !start_wayland_compositor()) return;
}

// Clients stop before the bus and the X server, which goes last.
DesktopSession::~DesktopSession() {
    m_wayland_compositor.stop();
    m_compositor.stop();
    m_window_manager.stop();
    m_bus.stop();
    m_x.stop();
    // A variable saved as nullopt was unset before the session and is unset again.
    for (auto it = m_saved_env.rbegin(); it != m_saved_env.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    if (std::getenv("HARNWICK_KEEP_DESKTOP") != nullptr) {  // to read its logs
        for (auto* kept : {&m_root, &m_runtime}) {
            // Only folders that were actually made are kept.
            if (*kept) (*kept)->keep();
        }
    }
}

bool DesktopSession::make_folders() {
    try {
        // TempDir construction may throw, which is reported as a failure here.
        m_root.emplace();
        // The runtime folder is short, as /run/user/N is: the bus socket
        // lives there.
        m_runtime.emplace(TempDirPlace::short_path);
    } catch (const std::exception& error) {
        return fail(std::string("cannot make the session's folders: ") + error.what());
    }
    std::error_code error;
    // Errors from create_directories are ignored, but a description without "folders" throws to
    // the constructor's catch.
    for (const auto& name : description().at("folders")) {
        std::filesystem::create_directories(root() / name.get<std::string>(), error);
    }
    return true;
}

bool DesktopSession::start_x() {
    // -displayfd: the server takes the first free display itself and writes
    // its number once it accepts clients, so that sessions running side by
    // side never collide.
    const auto& server = description().at("x_server");
    std::vector<std::string> argv;
    if (m_options.two_monitors) {
        // A copy in the session's folder, as the server reads its
        // configuration from where it may, not from the source tree.
        const auto config = root() / "xorg.conf";
        std::error_code copy_error;
        std::filesystem::copy_file(
            std::filesystem::path(HARNWICK_DESKTOP_DESCRIPTION).parent_path() /
                server.at("two_monitors_config").get<std::string>(),
            config, copy_error);
        if (copy_error)
            return fail("cannot copy the two monitors' X configuration: " + copy_error.message());
        argv = arguments(server.at("two_monitors"), {{"fd", "3"},
                                                     {"config", config.string()},
                                                     {"log", (root() / "xorg.log").string()}});
    } else {
        const auto& screen = description().at("test_screen");
        // A positive option overrides the description's size: width 0 takes the test screen's
        // width, width 800 gives 800.
        const int width = m_options.width > 0 ? m_options.width : screen.at("width").get<int>();
        const int height = m_options.height > 0 ? m_options.height : screen.at("height").get<int>();
        argv = arguments(server.at("one_monitor"), {{"fd", "3"},
                                                    {"width", std::to_string(width)},
                                                    {"height", std::to_string(height)}});
    }
    if (!launch(m_x, argv, {.pipe_fd = 3, .log_path = (root() / "x.log").string()})) return false;
    const std::string number = announced_line(m_x, k_start_timeout);
    if (number.empty()) return fail(argv[0] + " did not start");
    m_display = ":" + number;
    return true;
}

bool DesktopSession::start_bus() {
    const std::string address = "unix:path=" + (folder("runtime") / "bus").string();
    auto argv = arguments(description().at("session_bus"));
    // --nofork keeps the daemon itself as the tracked child, and --print-address=3 writes its
    // address on the pipe read below.
    argv.insert(argv.end(), {"--nofork", "--address=" + address, "--print-address=3"});
    // environment() still has an empty bus address here, because m_bus_address is set only after
    // the daemon announces it.
    if (!launch(m_bus, argv,
                {.environment = environment(),
                 .pipe_fd = 3,
                 .log_path = (root() / "bus.log").string()})) {
        return false;
    }
    m_bus_address = announced_line(m_bus, k_start_timeout);
    if (m_bus_address.empty()) return fail("the session bus did not start");
    return true;
}

bool DesktopSession::start_window_manager() {
    // Ready once the root window has the description's property, which
    // window_manager_running reads.
    const auto argv = arguments(description().at("window_manager").at("argv"));
    if (!launch(m_window_manager, argv,
                {.environment = environment(), .log_path = (root() / "openbox.log").string()})) {
        return false;
    }
    // Opened once before the wait; if it cannot connect, x stays false and the wait runs to the
    // timeout unless the program exits.
    const XConnection x(m_display);
    // The predicate also turns true when the program exits, so a crash ends the wait at once; the
    // running() check after it tells a crash apart from readiness.
    const bool ready =
        wait_until([&] { return !m_window_manager.running() || (x && window_manager_running(x)); },
                   k_start_timeout);
    if (!ready || !m_window_manager.running()) return fail(argv[0] + " did not start");
    return true;
}

bool DesktopSession::start_compositor() {
    // Ready once it owns the screen's compositing selection, as GDK reads it.
    const auto argv = arguments(description().at("compositor"));
    if (!launch(m_compositor, argv,
                {.environment = environment(), .log_path = (root() / "compositor.log").string()})) {
        return false;
    }
    const XConnection x(m_display);
    // Only screen 0's selection is checked.
    const bool ready = wait_until(
        [&] { return !m_compositor.running() || (x && selection_owner(x, "_NET_WM_CM_S0") != 0); },
        k_start_timeout);
    if (!ready || !m_compositor.running()) return fail(argv[0] + " did not start");
    return true;
}

bool DesktopSession::start_wayland_compositor() {
    // Ready once its socket is in the runtime folder: it listens from then
    // on, and answers clients once its shell is loaded.
    const auto& compositor = description().at("wayland_compositor");
    const std::string socket = compositor.at("socket").get<std::string>();
    const auto argv = arguments(compositor.at("argv"), {{"socket", socket}});
    if (!launch(m_wayland_compositor, argv,
                {.environment = environment(), .log_path = (root() / "weston.log").string()})) {
        return false;
    }
    const auto path = folder("runtime") / socket;
    const bool ready =
        wait_until([&] { return !m_wayland_compositor.running() || std::filesystem::exists(path); },
                   k_start_timeout);
    if (!ready || !m_wayland_compositor.running()) return fail(argv[0] + " did not start");
    // Set only once the socket exists, so programs launched earlier get an empty WAYLAND_DISPLAY.
    m_wayland_display = socket;
    return true;
}

// Overwrites any earlier failure and returns false, so callers can write return fail(...).
bool DesktopSession::fail(std::string what) {
    m_failure = std::move(what);
    return false;
}

bool DesktopSession::launch(ChildProcess& into, const std::vector<std::string>& argv,
                            const ChildOptions& options) {
    auto started = ChildProcess::spawn(argv, options);
    if (!started) return fail(started.error());
    into = std::move(*started);
    return true;
}

Environment DesktopSession::environment(const Environment& changes) const {
    // Built from the session's state at call time, so it reflects only the programs started so
    // far.
    Environment base{
        {"DISPLAY", m_display},
        {"XDG_RUNTIME_DIR", folder("runtime").string()},
        {"DBUS_SESSION_BUS_ADDRESS", m_bus_address},
        {"GDK_BACKEND", "x11"},
        // No accessibility bus: nothing here reads the tree, and it would
        // start one more daemon per program.
        {"NO_AT_BRIDGE", "1"},
        {"GDK_SCALE", m_options.scale > 1 ? std::to_string(m_options.scale) : std::string()},
        {"WAYLAND_DISPLAY", m_wayland_display},
    };
    // The description's "folders" map each variable name to a folder name under the session's
    // root.
    for (const auto& [variable, name] : description().at("folders").items()) {
        base[variable] = folder(name.get<std::string>()).string();
    }
    // Changes are applied last, so they override both the fixed entries and the folders.
    for (const auto& [name, value] : changes) base[name] = value;
    return environment_with(base);
}

void DesktopSession::set_env(const char* name, const std::string& value) {
    // Only the first call for a name saves its old value. DBUS_SESSION_BUS_ADDRESS is set twice in
    // start, first to empty and then to the bus address, and still returns to its value from
    // before the session.
    const bool saved = std::any_of(m_saved_env.begin(), m_saved_env.end(),
                                   [name](const auto& entry) { return entry.first == name; });
    if (!saved) {
        const char* old = std::getenv(name);
        m_saved_env.emplace_back(name,
                                 old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }
    // An empty value unsets the variable instead of setting it to an empty string.
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}

}  // namespace harnwick::testing
