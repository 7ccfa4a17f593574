/*
 * Runs the GTK main loop and owns everything that must live on it: the shell windows, the tray
 * icons, the global hotkeys and the page context that makes the views. Other threads reach GTK
 * through m_queue. A job is either posted to run later or run with `call`, which waits for it and
 * gives an empty result once the loop has ended. A second registry of labels and native handles,
 * guarded by m_registry_mutex, lets any thread check that a window exists or fetch its handle
 * without going to the main thread. Outside the destructor, the window map changes only in
 * create_window_here and the destroy hook. Once run() returns, the queue is closed and operations
 * report that the loop has ended.
 */
#include "platform/linux/shell/gtk_shell.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "platform/linux/desktop/linux_platform.h"
#include "platform/linux/shell/page_bridge.h"
#include "platform/linux/shell/page_context.h"
#include "platform/linux/shell/png_image.h"
#include "platform/linux/shell/shell_window.h"
#include "platform/linux/shell/tray_icon.h"
#include "platform/linux/shell/x11_hotkeys.h"

namespace harnwick::linux_shell {

namespace {

ShellError error(std::string text) { return ShellError{std::move(text)}; }

ShellError no_window(std::string_view label) {
    return error(fmt::format("no window is labelled {}", label));
}

ShellError loop_gone() { return error("the main loop has ended"); }

// A session bus is used only when the session has one: GLib would otherwise
// start one of its own through X11, which no desktop session wants.
bool session_bus_available() {
    // A non-empty bus address wins. Otherwise, with XDG_RUNTIME_DIR set to /run/user/1000, the
    // session has a bus only when /run/user/1000/bus exists as a socket.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    const std::filesystem::path bus = std::filesystem::path(runtime) / "bus";
    std::error_code ec;
    return std::filesystem::is_socket(bus, ec);
}

// GDK reports geometry in logical pixels, and this scales it to physical ones. A 1920×1080 monitor
// at x 1920 with scale 2 gives 3840×2160 at x 3840. The scale is held to at least 1, and negative
// sizes become 0.
MonitorRect monitor_rect(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return MonitorRect{
        .scale = static_cast<double>(scale),
        .x = area.x * scale,
        .y = area.y * scale,
        .width = static_cast<std::uint32_t>(std::max(0, area.width * scale)),
        .height = static_cast<std::uint32_t>(std::max(0, area.height * scale)),
    };
}

}  // namespace

// The bridge's replies go through deliver_reply, so they reach a view on the main thread whichever
// thread produced them.
GtkShell::GtkShell(GtkShellOptions options)
    : m_options(std::move(options)),
      m_bridge(m_options.key, m_options.context.permissions, m_options.opener,
               [this](std::string label, std::string script) {
                   deliver_reply(std::move(label), std::move(script));
               }) {
    const std::filesystem::path filters = std::filesystem::path(g_get_user_cache_dir()) /
                                          m_options.context.identity.identifier / "page-filter";
    m_pages = std::make_unique<PageContext>(PageContextOptions{
        .pages = m_options.context.pages,
        .key = m_options.key,
        .opener = m_options.opener,
        .filter_folder = filters,
    });
    // Hotkeys exist only when the options ask for them. The shortcut methods below then refuse
    // with "not set up".
    if (m_options.global_shortcuts) {
        m_hotkeys =
            std::make_unique<X11Hotkeys>([this](const Shortcut& shortcut, ShortcutState state) {
                if (m_options.on_shortcut) m_options.on_shortcut(shortcut, state);
            });
    }
    // The pixels are read as 8-bit RGBA with no row padding: a 32×32 icon has a stride of 128
    // bytes and 4096 bytes in all. The default icon keeps its own reference, so the local one is
    // dropped.
    if (const auto& icon = m_options.context.window_icon; icon && icon->width > 0) {
        // Copied: the pixbuf outlives the context's buffer in no way we control.
        GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                      static_cast<int>(icon->width),
                                                      static_cast<int>(icon->height),
                                                      static_cast<int>(icon->width * 4));
        g_bytes_unref(bytes);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }
    if (session_bus_available()) {
        // While the bus is pending, build_tray leaves new icons without a bus. attach_bus later
        // hands the bus to every tray at once.
        m_bus_pending = true;
        m_bus_cancel = g_cancellable_new();
        g_bus_get(
            G_BUS_TYPE_SESSION, m_bus_cancel,
            [](GObject*, GAsyncResult* result, gpointer data) {
                GError* failure = nullptr;
                GDBusConnection* bus = g_bus_get_finish(result, &failure);
                // A cancelled lookup comes from the destructor, so the shell may already be gone
                // and must not be touched.
                if (failure && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    g_error_free(failure);
                    return;
                }
                if (failure) {
                    log_line("tray", fmt::format("no session bus: {}", failure->message));
                    g_error_free(failure);
                }
                // On any other failure `bus` is null, but attach_bus still runs so the pending
                // state ends and trays go on without a bus.
                static_cast<GtkShell*>(data)->attach_bus(bus);
            },
            this);
    }
}

GtkShell::~GtkShell() {
    // Closing the queue first stops new jobs. The pending bus lookup is then cancelled, and the
    // windows go before the page context that made their views.
    m_queue.close();
    if (m_bus_cancel) {
        g_cancellable_cancel(m_bus_cancel);
        g_object_unref(m_bus_cancel);
    }
    m_trays.clear();
    m_windows.clear();
    m_hotkeys.reset();
    m_pages.reset();
    if (m_bus) g_object_unref(m_bus);
    if (m_loop) g_main_loop_unref(m_loop);
}

void GtkShell::attach_bus(GDBusConnection* bus) {
    m_bus_pending = false;
    // Takes over the reference from g_bus_get_finish, which the destructor releases. It may be
    // null.
    m_bus = bus;
    m_trays.attach_bus(m_bus);
}

void GtkShell::set_command_dispatcher(CommandDispatcher dispatcher) {
    m_bridge.set_command_dispatcher(std::move(dispatcher));
}

void GtkShell::set_window_event_handler(WindowEventHandler handler) {
    if (m_queue.on_main_thread()) {
        m_window_handler = std::move(handler);
        return;
    }
    (void)m_queue.call([&] {
        m_window_handler = std::move(handler);
        return true;
    });
}

// --- the loop ---

int GtkShell::run(std::function<std::expected<void, std::string>()> setup) {
    m_loop = g_main_loop_new(nullptr, FALSE);
    m_loop_state = LoopState::running;
    // The windows from the context are made before setup runs, so setup can address them. A
    // failure ends the process at once through _Exit, with no destructors run.
    m_queue.post([this, setup = std::move(setup)] {
        for (const WindowConfig& config : m_options.context.windows) {
            if (auto made = create_window_here(config); !made) {
                log_line("setup failed",
                         fmt::format("window {}: {}", config.label, made.error().message));
                std::_Exit(EXIT_FAILURE);
            }
        }
        if (auto done = setup(); !done) {
            log_line("setup failed", done.error());
            std::_Exit(EXIT_FAILURE);
        }
    });
    g_main_loop_run(m_loop);
    m_loop_state = LoopState::ended;
    m_queue.close();
    // A restart asked for during the loop happens here, after the loop has unwound and the queue
    // is closed.
    if (m_restart_wanted) restart_now();
    return m_exit_code;
}

ShellResult<void> GtkShell::run_on_main_thread(std::function<void()> job) {
    if (!m_queue.post(std::move(job))) return std::unexpected(loop_gone());
    return {};
}

void GtkShell::exit(int code) {
    // A running loop ends through a job, so the exit code is set on the main thread just before
    // the loop is quit.
    if (m_loop_state == LoopState::running && m_queue.post([this, code] {
            m_exit_code = code;
            g_main_loop_quit(m_loop);
        })) {
        return;
    }
    // No loop to leave: leave the process.
    std::fflush(nullptr);
    // On the main thread, std::exit runs the exit handlers. From any other thread, _Exit ends the
    // process at once without them.
    if (m_queue.on_main_thread()) std::exit(code);
    std::_Exit(code);
}

void GtkShell::restart() {
    // On the main thread the process is replaced at once; restart_now never returns.
    if (m_queue.on_main_thread()) restart_now();
    m_restart_wanted = true;
    // With no loop to quit, the restart happens from this thread. Otherwise run() restarts once
    // the posted quit has taken effect.
    if (m_loop_state != LoopState::running || !m_queue.post([this] { g_main_loop_quit(m_loop); }))
        restart_now();
    // The main thread restarts the process when its loop has ended.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void GtkShell::restart_now() {
    std::fflush(nullptr);
    // Nothing of this process but its standard streams reaches the new one.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    std::vector<char*> argv;
    for (std::string& arg : m_options.argv) argv.push_back(arg.data());
    // With no arguments kept, the executable's path serves as argv[0].
    if (argv.empty()) argv.push_back(const_cast<char*>(m_options.executable.c_str()));
    argv.push_back(nullptr);
    ::execv(m_options.executable.c_str(), argv.data());
    // execv returns only on failure.
    log_line("restart", fmt::format("{}: {}", m_options.executable.string(), std::strerror(errno)));
    std::_Exit(EXIT_FAILURE);
}

// --- windows ---

void GtkShell::on_main(std::function<void()> job) {
    // On the main thread the job runs inline, so it keeps its order with what the caller does
    // next. Elsewhere it is posted, and it is dropped if the queue is closed.
    if (m_queue.on_main_thread()) {
        job();
        return;
    }
    m_queue.post(std::move(job));
}

// A lookup in the window map. It is used from jobs that run on the main thread.
ShellWindow* GtkShell::find(std::string_view label) {
    const auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

ShellResult<void> GtkShell::check_window(std::string_view label) {
    std::lock_guard lock(m_registry_mutex);
    // The registry answers from any thread. It is updated together with the window map at creation
    // and destruction.
    if (!m_labels.contains(label)) return std::unexpected(no_window(label));
    return {};
}

ShellResult<void> GtkShell::with_window(std::string_view label,
                                        std::function<void(ShellWindow&)> operation) {
    if (auto exists = check_window(label); !exists) return exists;
    if (m_loop_state == LoopState::ended) return std::unexpected(loop_gone());
    // The window may be destroyed between the check and the job. The job then finds nothing and
    // does nothing, and the caller has still been told it succeeded.
    on_main([this, name = std::string(label), operation = std::move(operation)] {
        if (ShellWindow* window = find(name)) operation(*window);
    });
    return {};
}

ShellResult<void> GtkShell::create_window(const WindowConfig& config) {
    auto made = m_queue.call([&] { return create_window_here(config); });
    // An empty result from `call` means the job never ran because the loop had ended.
    if (!made) return std::unexpected(loop_gone());
    return *made;
}

ShellResult<void> GtkShell::create_window_here(const WindowConfig& config) {
    if (config.label.empty()) return std::unexpected(error("a window needs a label"));
    if (m_windows.contains(config.label))
        return std::unexpected(error(fmt::format("a window labelled {} exists", config.label)));
    WindowHooks hooks;
    hooks.on_event = [this](ShellWindow& window, WindowEvent& event) {
        if (m_window_handler) m_window_handler(window.label(), event);
    };
    hooks.on_message = [this](ShellWindow& window, std::string_view text) {
        m_bridge.on_message(window, text);
    };
    hooks.on_destroyed = [this](ShellWindow& window) {
        const std::string label = window.label();
        {
            std::lock_guard lock(m_registry_mutex);
            // The label leaves the registry first, so other threads stop seeing the window before
            // it is freed.
            m_labels.erase(label);
        }
        auto it = m_windows.find(label);
        if (it == m_windows.end()) return;
        // Freed after GTK has finished destroying it.
        m_queue.post([gone = std::shared_ptr<ShellWindow>(std::move(it->second))] {});
        m_windows.erase(it);
    };
    auto window = std::make_unique<ShellWindow>(config, *m_pages, std::move(hooks));
    {
        std::lock_guard lock(m_registry_mutex);
        // The native handle is kept in the registry so that native_handle() can answer from any
        // thread.
        m_labels.emplace(config.label, window->native_handle());
    }
    m_windows.emplace(config.label, std::move(window));
    return {};
}

bool GtkShell::window_exists(std::string_view label) { return check_window(label).has_value(); }

ShellResult<void> GtkShell::show_window(std::string_view label) {
    return with_window(label, [](ShellWindow& w) { w.show(); });
}

ShellResult<void> GtkShell::hide_window(std::string_view label) {
    return with_window(label, [](ShellWindow& w) { w.hide(); });
}

ShellResult<void> GtkShell::unminimize_window(std::string_view label) {
    return with_window(label, [](ShellWindow& w) { w.unminimize(); });
}

ShellResult<void> GtkShell::focus_window(std::string_view label) {
    return with_window(label, [](ShellWindow& w) { w.focus(); });
}

ShellResult<bool> GtkShell::is_window_visible(std::string_view label) {
    if (auto exists = check_window(label); !exists) return std::unexpected(exists.error());
    // Waits behind what this thread queued before, so a show it asked for
    // is seen.
    auto visible = m_queue.call([&]() -> ShellResult<bool> {
        ShellWindow* window = find(label);
        // Checked again on the main thread: the window may have gone after the registry check.
        if (!window) return std::unexpected(no_window(label));
        return window->visible();
    });
    if (!visible) return std::unexpected(loop_gone());
    return *visible;
}

ShellResult<void> GtkShell::set_window_position(std::string_view label, std::int32_t x,
                                                std::int32_t y) {
    return with_window(label, [x, y](ShellWindow& w) { w.move_physical(x, y); });
}

ShellResult<void> GtkShell::set_window_size(std::string_view label, std::uint32_t width,
                                            std::uint32_t height) {
    return with_window(label,
                       [width, height](ShellWindow& w) { w.resize_physical(width, height); });
}

ShellResult<void> GtkShell::set_window_logical_size(std::string_view label, double width,
                                                    double height) {
    // The negated comparisons also refuse NaN, for which every comparison is false. Infinities are
    // refused separately.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::unexpected(error("a window size must be positive"));
    return with_window(label, [width, height](ShellWindow& w) { w.resize_logical(width, height); });
}

ShellResult<NativeWindow> GtkShell::native_handle(std::string_view label) {
    std::lock_guard lock(m_registry_mutex);
    const auto it = m_labels.find(label);
    if (it == m_labels.end()) return std::unexpected(no_window(label));
    return it->second;
}

WebKitWebView* GtkShell::web_view(std::string_view label) {
    // Reads the window map directly, without the queue or the registry lock.
    ShellWindow* window = find(label);
    return window ? window->view() : nullptr;
}

// --- monitors ---

ShellResult<std::vector<MonitorRect>> GtkShell::available_monitors() {
    // GDK is queried on the main thread. Without a default display the list is empty.
    auto monitors = m_queue.call([] {
        std::vector<MonitorRect> out;
        GdkDisplay* display = gdk_display_get_default();
        const int count = display ? gdk_display_get_n_monitors(display) : 0;
        for (int i = 0; i < count; ++i)
            if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
                out.push_back(monitor_rect(monitor));
        return out;
    });
    if (!monitors) return std::unexpected(loop_gone());
    return std::move(*monitors);
}

ShellResult<std::optional<MonitorRect>> GtkShell::primary_monitor() {
    auto primary = m_queue.call([]() -> std::optional<MonitorRect> {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        // No primary monitor gives an empty optional rather than an error.
        if (!monitor) return std::nullopt;
        return monitor_rect(monitor);
    });
    if (!primary) return std::unexpected(loop_gone());
    return *primary;
}

// --- events ---

ShellResult<void> GtkShell::emit_to(std::string_view label, std::string_view event,
                                    std::string_view payload_json) {
    // The name and payload are checked on the caller's thread, so a bad one is reported to the
    // caller. The script is built once, before the hop to the main thread.
    if (!is_valid_event_name(event))
        return std::unexpected(error(fmt::format("\"{}\" is not an event name", event)));
    if (!nlohmann::json::accept(payload_json))
        return std::unexpected(error("an event's payload must be JSON"));
    return with_window(label, [script = event_script(event, payload_json)](ShellWindow& w) {
        w.deliver_event(script);
    });
}

ShellResult<void> GtkShell::emit_all(std::string_view event, std::string_view payload_json) {
    if (!is_valid_event_name(event))
        return std::unexpected(error(fmt::format("\"{}\" is not an event name", event)));
    if (!nlohmann::json::accept(payload_json))
        return std::unexpected(error("an event's payload must be JSON"));
    if (m_loop_state == LoopState::ended) return std::unexpected(loop_gone());
    // Reaches the windows that exist when the job runs, not those that existed when it was posted.
    on_main([this, script = event_script(event, payload_json)] {
        for (auto& [label, window] : m_windows) window->deliver_event(script);
    });
    return {};
}

void GtkShell::deliver_reply(std::string label, std::string script) {
    on_main([this, label = std::move(label), script = std::move(script)] {
        // A window that is gone has nobody waiting for the reply.
        if (ShellWindow* window = find(label)) window->deliver_reply(script);
    });
}

// --- the tray ---

ShellResult<void> GtkShell::build_tray(TrayConfig config) {
    // The PNG is decoded on the caller's thread. From then on the pixbuf's reference belongs to
    // the job: it is released on a duplicate id, and here when the job never ran.
    if (config.id.empty()) return std::unexpected(error("a tray icon needs an id"));
    auto picture = pixbuf_from_png(config.png);
    if (!picture) return std::unexpected(error(picture.error()));
    auto built = m_queue.call([&, pixbuf = *picture]() -> ShellResult<void> {
        if (m_trays.find(config.id)) {
            g_object_unref(pixbuf);
            return std::unexpected(error(fmt::format("a tray icon {} exists", config.id)));
        }
        // The new icon's position number is one more than the count of icons already built, so the
        // first is 1.
        auto tray = std::make_unique<TrayIcon>(std::move(config), pixbuf,
                                               static_cast<int>(m_trays.size()) + 1,
                                               m_options.context.identity.executable_name,
                                               m_options.context.identity.product_name);
        // With the bus lookup still pending, the tray gets its bus later from attach_bus.
        if (!m_bus_pending) tray->attach_bus(m_bus);
        m_trays.add(std::move(tray));
        return {};
    });
    if (!built) {
        g_object_unref(*picture);
        return std::unexpected(loop_gone());
    }
    return *built;
}

bool GtkShell::tray_exists(std::string_view tray_id) { return m_trays.contains(tray_id); }

ShellResult<void> GtkShell::set_tray_icon(std::string_view tray_id,
                                          std::span<const unsigned char> png) {
    if (!tray_exists(tray_id))
        return std::unexpected(error(fmt::format("no tray icon {}", tray_id)));
    auto picture = pixbuf_from_png(png);
    if (!picture) return std::unexpected(error(picture.error()));
    // The job owns the pixbuf's reference. It releases the reference itself when the tray has gone
    // by the time it runs.
    on_main([this, id = std::string(tray_id), pixbuf = *picture] {
        TrayIcon* tray = m_trays.find(id);
        if (!tray) {
            g_object_unref(pixbuf);
            return;
        }
        tray->set_picture(pixbuf);
    });
    return {};
}

ShellResult<void> GtkShell::set_tray_tooltip(std::string_view tray_id, std::string_view tooltip) {
    if (!tray_exists(tray_id))
        return std::unexpected(error(fmt::format("no tray icon {}", tray_id)));
    on_main([this, id = std::string(tray_id), text = std::string(tooltip)] {
        if (TrayIcon* tray = m_trays.find(id)) tray->set_tooltip(text);
    });
    return {};
}

ShellResult<void> GtkShell::set_menu_item_text(std::string_view item_id, std::string_view text) {
    // The menu item is found through the icon that holds it. A missing item is refused before
    // anything is queued.
    const std::optional<std::string> tray_id = m_trays.icon_with_item(item_id);
    if (!tray_id) return std::unexpected(error(fmt::format("no menu item {}", item_id)));
    on_main([this, tray_id = *tray_id, item = std::string(item_id), label = std::string(text)] {
        if (TrayIcon* tray = m_trays.find(tray_id)) tray->set_item_text(item, label);
    });
    return {};
}

// --- services ---

ShellResult<std::filesystem::path> GtkShell::data_folder() {
    // The folder is named after the identity's identifier.
    auto folder = xdg_data_folder(m_options.context.identity.identifier);
    if (!folder) return std::unexpected(error(folder.error().message));
    return std::move(*folder);
}

ShellResult<void> GtkShell::enable_autostart() {
    // The autostart methods all refuse in the same way when the options carry no autostart helper.
    if (!m_options.autostart) return std::unexpected(error("autostart is not set up"));
    if (auto done = m_options.autostart->enable(); !done)
        return std::unexpected(error(done.error()));
    return {};
}

ShellResult<void> GtkShell::disable_autostart() {
    if (!m_options.autostart) return std::unexpected(error("autostart is not set up"));
    if (auto done = m_options.autostart->disable(); !done)
        return std::unexpected(error(done.error()));
    return {};
}

ShellResult<bool> GtkShell::is_autostart_enabled() {
    if (!m_options.autostart) return std::unexpected(error("autostart is not set up"));
    auto enabled = m_options.autostart->is_enabled();
    if (!enabled) return std::unexpected(error(enabled.error()));
    return *enabled;
}

ShellResult<void> GtkShell::register_global_shortcut(const Shortcut& shortcut) {
    if (!m_hotkeys) return std::unexpected(error("global shortcuts are not set up"));
    // The result has two levels: an empty outer value means the loop has ended, and an inner error
    // comes from the hotkeys themselves.
    auto done = m_queue.call([&] { return m_hotkeys->register_shortcut(shortcut); });
    if (!done) return std::unexpected(loop_gone());
    if (!*done) return std::unexpected(error(done->error()));
    return {};
}

ShellResult<void> GtkShell::unregister_global_shortcut(const Shortcut& shortcut) {
    if (!m_hotkeys) return std::unexpected(error("global shortcuts are not set up"));
    auto done = m_queue.call([&] { return m_hotkeys->unregister_shortcut(shortcut); });
    if (!done) return std::unexpected(loop_gone());
    if (!*done) return std::unexpected(error(done->error()));
    return {};
}

bool GtkShell::is_global_shortcut_registered(const Shortcut& shortcut) {
    if (!m_hotkeys) return false;
    // Once the loop has ended, no shortcut counts as registered.
    return m_queue.call([&] { return m_hotkeys->is_registered(shortcut); }).value_or(false);
}

}  // namespace harnwick::linux_shell
