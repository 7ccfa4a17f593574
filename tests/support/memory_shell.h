#pragma once
// An in-memory Shell for core tests: windows, monitors, events, the tray and
// main-thread jobs live in plain data, every call is recorded in order, and a
// test can make any operation fail. It fails the running test when called
// from a thread that holds the state lock, since no window, tray or event work
// may happen under that lock.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"
#include "tests/support/call_log.h"

namespace harnwick::testing {

struct MemoryWindow {
    WindowConfig config;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;   // physical, as last set
    std::uint32_t height = 0;  // physical, as last set
    double logical_width = 0;
    double logical_height = 0;
    NativeWindow handle = 0;
};

struct RecordedEvent {
    std::string target;  // the label, or "*" for every window
    std::string name;
    std::string payload;  // JSON text
    bool operator==(const RecordedEvent&) const = default;
};

struct MemoryTray {
    TrayConfig config;
    std::vector<unsigned char> icon;  // the current picture's PNG bytes
    std::string tooltip;
};

class MemoryShell final : public Shell {
public:
    MemoryShell();
    ~MemoryShell() override;

    // Creates "main", "nudge" and "block" as the shell does before setup
    // ("main" shown, the surfaces hidden), without recording calls.
    void add_configured_windows();

    // Any shell call from a thread that holds the state lock fails the
    // running test. The probe adds a condition of the test's own under which
    // calls count as made under the lock. Process-wide.
    static void set_lock_probe(std::function<bool()> probe);

    // --- what a test sets ---
    void set_monitors(std::vector<MonitorRect> monitors);
    void set_primary_monitor(std::optional<MonitorRect> monitor);
    // Makes `operation` fail, for every label or for one. Operation names are
    // the first word of the recorded calls ("show", "is_visible", "emit", ...).
    void fail(std::string_view operation, std::string_view label = {});
    void heal(std::string_view operation, std::string_view label = {});
    // Sets a window's visibility without recording a call (the user's doing).
    void set_visible(std::string_view label, bool visible);
    void set_data_folder(std::filesystem::path folder);
    // When set, run_on_main_thread queues jobs until run_main_jobs().
    void set_defer_main_jobs(bool defer);
    std::size_t run_main_jobs();

    // Another application holds `shortcut`: registering it fails.
    void hold_shortcut_elsewhere(const Shortcut& shortcut);
    void set_autostart_enabled(bool enabled);

    // --- what the user does ---
    // A close request through the installed handler; returns true when the
    // window was closed (the handler did not prevent it).
    bool request_close(std::string_view label);
    void click_tray(const TrayIconEvent& event, std::string_view tray_id = "main");
    void choose_menu_item(std::string_view item_id, std::string_view tray_id = "main");

    // --- what a test reads ---
    std::vector<std::string> calls() const;
    std::size_t count_calls(std::string_view prefix) const;
    std::vector<std::string> calls_matching(std::string_view prefix) const;
    void clear_calls();
    std::vector<RecordedEvent> events() const;
    std::vector<RecordedEvent> events_to(std::string_view target) const;
    void clear_events();
    std::optional<MemoryWindow> window(std::string_view label) const;
    std::vector<std::string> window_labels() const;
    std::optional<MemoryTray> tray(std::string_view tray_id = "main") const;
    std::optional<std::string> menu_item_text(std::string_view item_id) const;
    std::optional<int> exit_code() const;
    std::vector<Shortcut> registered_shortcuts() const;
    bool autostart_enabled() const;
    int restart_count() const;

    // --- Shell ---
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

private:
    // Records `call`, checks the state lock and the failure table; returns the
    // error to give when this operation on this label is set to fail.
    std::optional<ShellError> enter(std::string_view operation, std::string_view label,
                                    std::string call);
    // A window as the configuration opens it, shown and focused as it says.
    void add_window(const WindowConfig& config);
    MemoryWindow* find(std::string_view label);
    // A tray's icon or menu handler, copied out under the lock; none without the tray.
    template <typename Handler>
    Handler tray_handler(std::string_view tray_id, Handler TrayConfig::*member) const;
    // One operation on one window, tray or menu item (the entry under `key`
    // in `entries`, named `noun` in errors): records `call` and, unless the
    // operation is set to fail or there is no such entry, applies `change` to
    // the entry under the lock; what `change` returns is the operation's answer.
    template <typename Entries, typename Change>
    auto on_entry(Entries& entries, std::string_view noun, std::string_view operation,
                  std::string_view key, std::string call, Change change);
    template <typename Change>
    auto on_window(std::string_view operation, std::string_view label, std::string call,
                   Change change);

    mutable std::mutex m_mutex;
    std::map<std::string, MemoryWindow, std::less<>> m_windows;
    std::vector<std::string> m_window_order;
    std::vector<MonitorRect> m_monitors;
    std::optional<MonitorRect> m_primary;
    CallLog m_log;
    std::vector<RecordedEvent> m_events;
    std::map<std::string, MemoryTray, std::less<>> m_trays;
    std::map<std::string, std::string, std::less<>> m_menu_texts;
    WindowEventHandler m_window_handler;
    std::optional<int> m_exit_code;
    int m_restarts = 0;
    std::optional<std::filesystem::path> m_data_folder;
    bool m_defer_jobs = false;
    std::vector<std::function<void()>> m_jobs;
    NativeWindow m_next_handle = 0x1000;
    bool m_autostart = false;
    std::vector<Shortcut> m_shortcuts;       // registered by the program, in order
    std::vector<Shortcut> m_held_elsewhere;  // held by other applications
};

}  // namespace harnwick::testing
