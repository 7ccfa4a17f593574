#pragma once
// What the core asks of the desktop application shell: windows by label,
// monitors, events to the pages, the tray, the main thread, leaving and
// restarting, the data folder, the program's parts kept for the life of the
// process, and the autostart and global-shortcut services. The Linux layer's
// GTK shell (platform/linux/shell) implements it for the program, and the test
// kit's in-memory shell (tests/support/memory_shell.h) and null shell for the
// tests and benchmarks; there is no Windows shell yet. The core sees only this
// interface.
//
// Threads: every member may be called from any thread. Window, tray and event
// operations called off the main thread are forwarded by the shell to its main
// thread, so callers never marshal themselves: those that give a result wait
// for it there; the others fail at once for a label or id that does not exist
// and are otherwise queued there, each thread's in the order it made them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/kept_state.h"
#include "app/platform.h"
#include "app/shortcut.h"
#include "app/window_config.h"

namespace harnwick {

struct ShellError {
    std::string message;
};

template <class T>
using ShellResult = std::expected<T, ShellError>;

// One monitor as the shell reports it; position and size in physical pixels.
struct MonitorRect {
    double scale = 1.0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const MonitorRect&) const = default;
};

// A window event as the shell delivers it to the program's handler. Only a
// close request can be prevented; the shell closes the window after the
// handler returns unless `prevent_close` was set.
struct WindowEvent {
    enum class Kind : std::uint8_t { close_requested, focused, unfocused, moved, resized, other };
    Kind kind = Kind::other;
    bool prevent_close = false;
};

using WindowEventHandler = std::function<void(std::string_view label, WindowEvent& event)>;

struct TrayMenuItem {
    std::string id;  // empty for a separator
    std::string text;
    bool enabled = true;
    bool separator = false;
};

struct TrayIconEvent {
    enum class Kind : std::uint8_t { click, double_click, enter, move, leave };
    enum class Button : std::uint8_t { left, right, middle };
    enum class ButtonState : std::uint8_t { up, down };
    Kind kind = Kind::click;
    Button button = Button::left;
    ButtonState state = ButtonState::up;
};

using TrayMenuHandler = std::function<void(std::string_view item_id)>;
using TrayIconHandler = std::function<void(const TrayIconEvent& event)>;

struct TrayConfig {
    std::string id;
    std::string tooltip;
    std::span<const unsigned char> png;  // the first picture, PNG bytes
    std::vector<TrayMenuItem> menu;
    bool menu_on_left_click = false;
    TrayMenuHandler on_menu;
    TrayIconHandler on_icon;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Windows, by label. Every operation on a label without a window fails.
    virtual ShellResult<void> create_window(const WindowConfig& config) = 0;
    virtual bool window_exists(std::string_view label) = 0;
    virtual ShellResult<void> show_window(std::string_view label) = 0;
    virtual ShellResult<void> hide_window(std::string_view label) = 0;
    virtual ShellResult<void> unminimize_window(std::string_view label) = 0;
    virtual ShellResult<void> focus_window(std::string_view label) = 0;
    virtual ShellResult<bool> is_window_visible(std::string_view label) = 0;
    // Physical pixels.
    virtual ShellResult<void> set_window_position(std::string_view label, std::int32_t x,
                                                  std::int32_t y) = 0;
    virtual ShellResult<void> set_window_size(std::string_view label, std::uint32_t width,
                                              std::uint32_t height) = 0;
    // Logical pixels (scaled by the window's monitor).
    virtual ShellResult<void> set_window_logical_size(std::string_view label, double width,
                                                      double height) = 0;
    virtual ShellResult<NativeWindow> native_handle(std::string_view label) = 0;
    // Installed once at start; the shell calls it on the main thread for every
    // event of every window of the program.
    virtual void set_window_event_handler(WindowEventHandler handler) = 0;

    // Monitors in the shell's order.
    virtual ShellResult<std::vector<MonitorRect>> available_monitors() = 0;
    virtual ShellResult<std::optional<MonitorRect>> primary_monitor() = 0;

    // Events. The payload is JSON text.
    virtual ShellResult<void> emit_to(std::string_view label, std::string_view event,
                                      std::string_view payload_json) = 0;
    virtual ShellResult<void> emit_all(std::string_view event, std::string_view payload_json) = 0;

    // The tray.
    virtual ShellResult<void> build_tray(TrayConfig config) = 0;
    virtual bool tray_exists(std::string_view tray_id) = 0;
    virtual ShellResult<void> set_tray_icon(std::string_view tray_id,
                                            std::span<const unsigned char> png) = 0;
    virtual ShellResult<void> set_tray_tooltip(std::string_view tray_id,
                                               std::string_view tooltip) = 0;
    virtual ShellResult<void> set_menu_item_text(std::string_view item_id,
                                                 std::string_view text) = 0;

    // Queues `job` to run on the main thread after the jobs queued before it,
    // also when called on the main thread; never waits for it. The in-memory
    // shell runs it at once unless told to defer.
    virtual ShellResult<void> run_on_main_thread(std::function<void()> job) = 0;

    // Leaves the event loop; the process exits with `code`. When the loop
    // cannot be reached the shell cleans up and exits at once.
    virtual void exit(int code) = 0;
    // Starts the same executable with this process's arguments and ends this
    // process with status 0. A real shell never returns from it.
    virtual void restart() = 0;

    // The user's roaming application-data folder joined with the identifier.
    virtual ShellResult<std::filesystem::path> data_folder() = 0;

    // Autostart: the user's entry that starts the program at login with the
    // launch arguments start-up configured ("--autostart"). Called on the main
    // thread.
    virtual ShellResult<void> enable_autostart() = 0;
    virtual ShellResult<void> disable_autostart() = 0;
    virtual ShellResult<bool> is_autostart_enabled() = 0;

    // Global shortcuts registered for the program. Registering fails when the
    // shortcut cannot be had (typically another application holds it).
    // Carried out on the main thread; a caller there runs them directly.
    virtual ShellResult<void> register_global_shortcut(const Shortcut& shortcut) = 0;
    virtual ShellResult<void> unregister_global_shortcut(const Shortcut& shortcut) = 0;
    virtual bool is_global_shortcut_registered(const Shortcut& shortcut) = 0;

    // The program's parts, kept for the life of the shell; safe from any thread.
    KeptState& kept() { return m_kept; }

private:
    KeptState m_kept;
};

// The application handle every entry point receives: the shell and the OS
// side. Cheap to copy; each thread keeps its own copy.
struct App {
    Shell& shell;
    Platform& platform;
};

}  // namespace harnwick
