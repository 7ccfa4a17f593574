#pragma once
// A Shell with nothing behind it, for benchmarks: no windows and no tray, one
// 1920x1080 monitor, operations that succeed without doing anything, events
// that go nowhere and main-thread jobs run at once on the calling thread.
// The kept parts work as in every shell, since the program finds its state
// through them.
// Nothing is recorded, so a measurement costs what the program's own code
// costs. A double that counts something derives from it and overrides that.

#include "app/shell.h"

namespace harnwick::testing {

class NullShell : public Shell {
public:
    ShellResult<void> create_window(const WindowConfig& config) override;
    bool window_exists(std::string_view label) override;
    ShellResult<void> show_window(std::string_view label) override;
    ShellResult<void> hide_window(std::string_view label) override;
    ShellResult<void> unminimize_window(std::string_view label) override;
    ShellResult<void> focus_window(std::string_view label) override;
    ShellResult<bool> is_window_visible(std::string_view label) override;
    ShellResult<void> set_window_position(std::string_view label, std::int32_t x,
                                          std::int32_t y) override;
    ShellResult<void> set_window_size(std::string_view label, std::uint32_t width,
                                      std::uint32_t height) override;
    ShellResult<void> set_window_logical_size(std::string_view label, double width,
                                              double height) override;
    ShellResult<NativeWindow> native_handle(std::string_view label) override;
    void set_window_event_handler(WindowEventHandler handler) override;
    ShellResult<std::vector<MonitorRect>> available_monitors() override;
    ShellResult<std::optional<MonitorRect>> primary_monitor() override;
    ShellResult<void> emit_to(std::string_view label, std::string_view event,
                              std::string_view payload_json) override;
    ShellResult<void> emit_all(std::string_view event, std::string_view payload_json) override;
    ShellResult<void> build_tray(TrayConfig config) override;
    bool tray_exists(std::string_view tray_id) override;
    ShellResult<void> set_tray_icon(std::string_view tray_id,
                                    std::span<const unsigned char> png) override;
    ShellResult<void> set_tray_tooltip(std::string_view tray_id, std::string_view tooltip) override;
    ShellResult<void> set_menu_item_text(std::string_view item_id, std::string_view text) override;
    ShellResult<void> run_on_main_thread(std::function<void()> job) override;
    void exit(int code) override;
    void restart() override;
    ShellResult<std::filesystem::path> data_folder() override;
    ShellResult<void> enable_autostart() override;
    ShellResult<void> disable_autostart() override;
    ShellResult<bool> is_autostart_enabled() override;
    ShellResult<void> register_global_shortcut(const Shortcut& shortcut) override;
    ShellResult<void> unregister_global_shortcut(const Shortcut& shortcut) override;
    bool is_global_shortcut_registered(const Shortcut& shortcut) override;
};

}  // namespace harnwick::testing
