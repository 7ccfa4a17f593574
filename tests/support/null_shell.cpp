/*
 * Answers each Shell call at once with a constant. Window, tray, autostart and shortcut operations
 * succeed, queries report nothing there, and both monitor queries return the one k_monitor.
 * Nothing is kept between calls, so what one call sets is never seen by a later one. Only
 * run_on_main_thread does real work, running the job before it returns.
 */
#include "tests/support/null_shell.h"

namespace harnwick::testing {

namespace {

// The single 1920x1080 monitor that both available_monitors and primary_monitor report.
constexpr MonitorRect k_monitor{1.0, 0, 0, 1920, 1080};

}  // namespace

ShellResult<void> NullShell::create_window(const WindowConfig&) { return {}; }

// False even right after create_window, since no window is stored.
bool NullShell::window_exists(std::string_view) { return false; }

ShellResult<void> NullShell::show_window(std::string_view) { return {}; }

ShellResult<void> NullShell::hide_window(std::string_view) { return {}; }

ShellResult<void> NullShell::unminimize_window(std::string_view) { return {}; }

ShellResult<void> NullShell::focus_window(std::string_view) { return {}; }

// Reports hidden for every label.
ShellResult<bool> NullShell::is_window_visible(std::string_view) { return false; }

ShellResult<void> NullShell::set_window_position(std::string_view, std::int32_t, std::int32_t) {
    return {};
}

ShellResult<void> NullShell::set_window_size(std::string_view, std::uint32_t, std::uint32_t) {
    return {};
}

ShellResult<void> NullShell::set_window_logical_size(std::string_view, double, double) {
    return {};
}

ShellResult<NativeWindow> NullShell::native_handle(std::string_view) {
    // Fails for any label, as there is never a window to have a handle.
    return std::unexpected(ShellError{"no window"});
}

// The handler is dropped, so no window event ever reaches the program.
void NullShell::set_window_event_handler(WindowEventHandler) {}

ShellResult<std::vector<MonitorRect>> NullShell::available_monitors() {
    return std::vector<MonitorRect>{k_monitor};
}

ShellResult<std::optional<MonitorRect>> NullShell::primary_monitor() {
    return std::optional<MonitorRect>(k_monitor);
}

ShellResult<void> NullShell::emit_to(std::string_view, std::string_view, std::string_view) {
    return {};
}

ShellResult<void> NullShell::emit_all(std::string_view, std::string_view) { return {}; }

ShellResult<void> NullShell::build_tray(TrayConfig) { return {}; }

bool NullShell::tray_exists(std::string_view) { return false; }

ShellResult<void> NullShell::set_tray_icon(std::string_view, std::span<const unsigned char>) {
    return {};
}

ShellResult<void> NullShell::set_tray_tooltip(std::string_view, std::string_view) { return {}; }

ShellResult<void> NullShell::set_menu_item_text(std::string_view, std::string_view) { return {}; }

ShellResult<void> NullShell::run_on_main_thread(std::function<void()> job) {
    // Runs synchronously on the caller's thread, so whatever the job changes is in place when this
    // returns; an exception from the job reaches the caller.
    job();
    return {};
}

// Neither ends the process nor keeps the code.
void NullShell::exit(int) {}

void NullShell::restart() {}

ShellResult<std::filesystem::path> NullShell::data_folder() {
    // Always fails, so code that needs a data folder takes its error path.
    return std::unexpected(ShellError{"no data folder"});
}

ShellResult<void> NullShell::enable_autostart() { return {}; }
ShellResult<void> NullShell::disable_autostart() { return {}; }
// False even after enable_autostart, which stores nothing.
ShellResult<bool> NullShell::is_autostart_enabled() { return false; }
ShellResult<void> NullShell::register_global_shortcut(const Shortcut&) { return {}; }
ShellResult<void> NullShell::unregister_global_shortcut(const Shortcut&) { return {}; }
// False even after register_global_shortcut, which stores nothing.
bool NullShell::is_global_shortcut_registered(const Shortcut&) { return false; }

}  // namespace harnwick::testing
