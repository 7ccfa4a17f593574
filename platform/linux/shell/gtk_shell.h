#pragma once
// The program's Shell on a Linux desktop: GTK windows with WebKitGTK pages
// from one web context, the page bridge, the tray, the X11 global shortcut,
// the XDG autostart entry, the opener, and the GLib main loop that all of it
// runs on. Every member may be called from any thread: window, tray and event
// work from another thread is queued to the main thread, and only calls that
// give a result wait for it there.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/command_call.h"
#include "app/shell.h"
#include "platform/linux/shell/main_queue.h"
#include "platform/linux/shell/page_bridge.h"
#include "platform/linux/shell/tray_icon.h"
#include "platform/linux/shell/xdg_autostart.h"

typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebView WebKitWebView;

namespace harnwick::linux_shell {

class ShellWindow;
class PageContext;
class X11Hotkeys;

struct GtkShellOptions {
    AppContext context;
    std::string key;  // the per-process key of the page bridge
    bool opener = false;
    std::optional<XdgAutostart> autostart;
    bool global_shortcuts = false;
    ShortcutHandler on_shortcut;
    // What a restart starts again: this executable with these arguments
    // (the program path first).
    std::filesystem::path executable;
    std::vector<std::string> argv;
};

class GtkShell final : public Shell {
public:
    // Needs GTK initialised on the calling thread, which becomes the main thread.
    explicit GtkShell(GtkShellOptions options);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    void set_command_dispatcher(CommandDispatcher dispatcher);

    // Runs the main loop: creates the context's windows, then runs `setup`
    // (a failure of either is a fatal stop), then serves until `exit`.
    // Returns the exit code; a restart does not return.
    int run(std::function<std::expected<void, std::string>()> setup);

    // The web view of a window; main thread only.
    WebKitWebView* web_view(std::string_view label);
    // The page bridge's key, which only the shell's own scripts hold; for the
    // shell's test program, which posts what a page holding it could.
    const std::string& page_key() const { return m_options.key; }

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
    enum class LoopState : int { before, running, ended };

    ShellResult<void> create_window_here(const WindowConfig& config);
    ShellWindow* find(std::string_view label);
    ShellResult<void> check_window(std::string_view label);
    // Runs `job` at once on the main thread, else queues it there.
    void on_main(std::function<void()> job);
    // Carries a window operation on an existing label to the main thread.
    ShellResult<void> with_window(std::string_view label,
                                  std::function<void(ShellWindow&)> operation);
    // Runs a command's reply in the page of the window `label`; any thread.
    void deliver_reply(std::string label, std::string script);
    void attach_bus(GDBusConnection* bus);
    [[noreturn]] void restart_now();

    GtkShellOptions m_options;
    MainQueue m_queue;
    std::unique_ptr<PageContext> m_pages;
    std::unique_ptr<X11Hotkeys> m_hotkeys;
    PageBridge m_bridge;
    WindowEventHandler m_window_handler;
    GMainLoop* m_loop = nullptr;
    std::atomic<LoopState> m_loop_state{LoopState::before};
    std::atomic<int> m_exit_code{0};
    std::atomic<bool> m_restart_wanted{false};

    // Main thread only.
    std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> m_windows;
    TrayRegistry m_trays;  // whose ids and menu items any thread may ask
    GCancellable* m_bus_cancel = nullptr;
    GDBusConnection* m_bus = nullptr;
    bool m_bus_pending = false;

    // What other threads may ask without waiting for the main thread.
    mutable std::mutex m_registry_mutex;
    std::map<std::string, NativeWindow, std::less<>> m_labels;
};

}  // namespace harnwick::linux_shell
