#include "platform/linux/shell/gtk_shell_builder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unistd.h>

#include <X11/Xlib.h>
#include <fmt/format.h>
#include <gtk/gtk.h>

#include "app/base/hex_text.h"
#include "app/base/log.h"
#include "app/program_file.h"
#include "platform/linux/desktop/linux_random.h"
#include "platform/linux/shell/gtk_shell.h"
#include "platform/linux/shell/single_instance.h"

namespace harnwick::linux_shell {

namespace {

// This process's arguments as it was started, the program path first.
std::vector<std::string> own_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\0', start);
        args.push_back(bytes.substr(start,
                                    end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

std::string working_folder() {
    std::error_code ec;
    const auto folder = std::filesystem::current_path(ec);
    return ec ? std::string() : folder.string();
}

// Whether a GDK_BACKEND list lets GDK take X11, as GDK reads it: names
// split at commas, "*" for any.
bool allows_x11(std::string_view backends) {
    while (!backends.empty()) {
        const std::size_t end = std::min(backends.find(','), backends.size());
        const std::string_view name = backends.substr(0, end);
        if (name == "x11" || name == "*") return true;
        backends.remove_prefix(std::min(end + 1, backends.size()));
    }
    return false;
}

// GTK says only that it could not open the display. Why is what opening it
// says: asked once more here, where nothing runs between the call and the
// errno it leaves (a refused connection, no descriptors left). A server that
// refuses the client has Xlib print the server's reason itself; the call
// then leaves no cause of its own, or the EAGAIN of its last read.
std::string display_failure() {
    if (const char* backends = std::getenv("GDK_BACKEND");
        backends && *backends && !allows_x11(backends))
        return fmt::format("cannot open the display: GDK_BACKEND={} leaves out X11", backends);
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "cannot open the display: DISPLAY is not set";
    errno = 0;
    Display* display = XOpenDisplay(name);
    const int cause = errno;
    if (display) XCloseDisplay(display);
    if (display || cause == 0 || cause == EAGAIN)
        return fmt::format("cannot open the display {}", name);
    return fmt::format("cannot open the display {}: {}", name, std::strerror(cause));
}

std::expected<std::string, std::string> process_key() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = random_bytes(bytes); !filled)
        return std::unexpected(fmt::format("random key: {}", filled.error().message));
    return hex_lower(bytes);
}

}  // namespace

GtkShellBuilder::GtkShellBuilder() = default;
GtkShellBuilder::~GtkShellBuilder() = default;

void GtkShellBuilder::add_single_instance(SecondInstanceHandler on_second_instance) {
    m_services.push_back(Service::single_instance);
    m_on_second_instance = std::move(on_second_instance);
}

void GtkShellBuilder::add_autostart(std::vector<std::string> launch_args) {
    m_services.push_back(Service::autostart);
    m_autostart_args = std::move(launch_args);
}

void GtkShellBuilder::add_opener() { m_services.push_back(Service::opener); }

void GtkShellBuilder::add_global_shortcut(ShortcutHandler on_shortcut) {
    m_services.push_back(Service::global_shortcut);
    m_on_shortcut = std::move(on_shortcut);
}

void GtkShellBuilder::set_setup(SetupHandler setup) { m_setup = std::move(setup); }

void GtkShellBuilder::set_window_event_handler(WindowEventHandler handler) {
    m_window_handler = std::move(handler);
}

void GtkShellBuilder::set_command_dispatcher(CommandDispatcher dispatcher) {
    m_dispatcher = std::move(dispatcher);
}

ShellResult<Shell*> GtkShellBuilder::build(AppContext context) {
    if (m_shell) return std::unexpected(ShellError("the application is built already"));
    if (!context.pages) return std::unexpected(ShellError("the context has no pages"));
    std::vector<std::string> argv = own_arguments();
    auto found = running_executable();
    if (!found) return std::unexpected(ShellError("cannot find the executable: " + found.error()));
    const std::filesystem::path executable = std::move(*found);

    GtkShellOptions options;
    for (const Service service : m_services) {
        switch (service) {
            case Service::single_instance: {
                auto folder = instance_folder(context.identity.identifier);
                if (!folder)
                    return std::unexpected(ShellError("single instance: " + folder.error()));
                HandOver hand_over{std::vector<std::string>(argv.size() > 1 ? argv.begin() + 1
                                                                            : argv.end(),
                                                            argv.end()),
                                   working_folder()};
                auto claimed = SingleInstance::claim(*folder, hand_over);
                if (!claimed)
                    return std::unexpected(ShellError("single instance: " + claimed.error()));
                if (std::holds_alternative<SingleInstance::HandedOver>(*claimed)) {
                    std::fflush(nullptr);
                    std::exit(0);
                }
                m_instance = std::move(std::get<SingleInstance::Primary>(*claimed).instance);
                break;
            }
            case Service::autostart:
                options.autostart.emplace(AutostartEntry{context.identity.product_name,
                                                         context.identity.description, executable,
                                                         m_autostart_args},
                                          context.identity.executable_name + ".desktop");
                break;
            case Service::opener: options.opener = true; break;
            case Service::global_shortcut:
                options.global_shortcuts = true;
                options.on_shortcut = m_on_shortcut;
                break;
        }
    }

    // The shell's windows, its key grabs and its tray are X11's, and so are
    // the windows it watches: in a Wayland session GTK would take Wayland
    // first, so it is told to take X11 alone, which XWayland serves there.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(ShellError(display_failure()));
    auto key = process_key();
    if (!key) return std::unexpected(ShellError(key.error()));
    options.context = std::move(context);
    options.key = std::move(*key);
    options.executable = executable;
    options.argv = std::move(argv);
    m_shell = std::make_unique<GtkShell>(std::move(options));
    m_shell->set_command_dispatcher(m_dispatcher);
    m_shell->set_window_event_handler(m_window_handler);
    if (m_instance) {
        m_instance->listen([this](HandOver hand_over) {
            // The running instance answers on its main thread, in turn with
            // everything else queued there.
            (void)m_shell->run_on_main_thread([this, hand_over = std::move(hand_over)]() mutable {
                if (m_on_second_instance)
                    m_on_second_instance(std::move(hand_over.args),
                                         std::move(hand_over.working_folder));
            });
        });
    }
    return m_shell.get();
}

int GtkShellBuilder::run() {
    if (!m_shell) {
        log_line("the application was not built");
        return EXIT_FAILURE;
    }
    return m_shell->run([this]() -> std::expected<void, std::string> {
        if (!m_setup) return {};
        return m_setup(*m_shell);
    });
}

}  // namespace harnwick::linux_shell
