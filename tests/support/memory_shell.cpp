/*
 * Implements an in-memory shell for tests. Windows, trays, menu item texts, monitors, recorded
 * events, shortcuts, autostart and queued main-thread jobs live in maps and vectors guarded by
 * m_mutex. Most shell calls take that lock and pass through enter(), which reports a test failure
 * if the state lock is held, logs the call text in m_log and may turn the call into an error armed
 * with fail(); only then do they read or change the stored state. Test-side setters and readers
 * take the lock but are not logged. Close handlers, tray handlers and main-thread jobs are copied
 * or queued under the lock and run after it is released.
 */
#include "tests/support/memory_shell.h"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/engine/app_state.h"

namespace harnwick::testing {

namespace {

// Shared by every shell in the process; set_lock_probe writes the probe and state_lock_held reads
// it, each under g_probe_mutex.
std::mutex g_probe_mutex;
std::function<bool()> g_probe;

// True when this thread holds the state lock, or when the probe a test installed says so. The
// probe is copied out under g_probe_mutex and called after that mutex is released; an empty probe
// counts as not held.
bool state_lock_held() {
    if (state_lock_held_by_this_thread()) return true;
    std::function<bool()> probe;
    {
        std::lock_guard lock(g_probe_mutex);
        probe = g_probe;
    }
    return probe && probe();
}

}  // namespace

MemoryShell::MemoryShell() = default;
MemoryShell::~MemoryShell() = default;

void MemoryShell::set_lock_probe(std::function<bool()> probe) {
    std::lock_guard lock(g_probe_mutex);
    g_probe = std::move(probe);
}

// Adds a window only for configured labels not yet present, so calling it again, or after a test
// created some windows itself, adds no duplicates. These windows are not logged through enter().
void MemoryShell::add_configured_windows() {
    std::lock_guard lock(m_mutex);
    for (const WindowConfig& config : window_configs()) {
        if (m_windows.contains(config.label)) continue;
        add_window(config);
    }
}

void MemoryShell::set_monitors(std::vector<MonitorRect> monitors) {
    std::lock_guard lock(m_mutex);
    m_monitors = std::move(monitors);
}

void MemoryShell::set_primary_monitor(std::optional<MonitorRect> monitor) {
    std::lock_guard lock(m_mutex);
    m_primary = monitor;
}

void MemoryShell::fail(std::string_view operation, std::string_view label) {
    std::lock_guard lock(m_mutex);
    m_log.fail(operation, label);
}

void MemoryShell::heal(std::string_view operation, std::string_view label) {
    std::lock_guard lock(m_mutex);
    m_log.heal(operation, label);
}

void MemoryShell::set_visible(std::string_view label, bool visible) {
    std::lock_guard lock(m_mutex);
    if (MemoryWindow* w = find(label)) w->visible = visible;
}

void MemoryShell::set_data_folder(std::filesystem::path folder) {
    std::lock_guard lock(m_mutex);
    m_data_folder = std::move(folder);
}

void MemoryShell::set_defer_main_jobs(bool defer) {
    std::lock_guard lock(m_mutex);
    m_defer_jobs = defer;
}

// Swaps the queue out under the lock and runs the jobs after releasing it, so a job may call back
// into the shell or queue more jobs; jobs queued while these run wait for the next call. Returns
// how many jobs ran, 0 when none were queued.
std::size_t MemoryShell::run_main_jobs() {
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs.swap(m_jobs);
    }
    for (auto& job : jobs) job();
    return jobs.size();
}

// Simulates the user closing a window: an unknown label gives false; otherwise the handler sees a
// close_requested event and may set prevent_close to keep the window. If it does not, the window
// leaves both m_windows and m_window_order. This call is not logged and cannot be made to fail.
bool MemoryShell::request_close(std::string_view label) {
    WindowEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (!find(label)) return false;
        handler = m_window_handler;
    }
    WindowEvent event{.kind = WindowEvent::Kind::close_requested};
    // The handler is a copy taken under the lock and called without it, so it can call shell
    // methods such as hide_window from inside.
    if (handler) handler(label, event);
    if (event.prevent_close) return false;
    std::lock_guard lock(m_mutex);
    m_windows.erase(m_windows.find(label));
    std::erase(m_window_order, std::string(label));
    return true;
}

// Copies one handler member of the tray's config under the lock; an unknown tray id gives an empty
// handler, so click_tray and choose_menu_item then do nothing.
template <typename Handler>
Handler MemoryShell::tray_handler(std::string_view tray_id, Handler TrayConfig::*member) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_trays.find(tray_id);
    return it == m_trays.end() ? Handler() : it->second.config.*member;
}

void MemoryShell::click_tray(const TrayIconEvent& event, std::string_view tray_id) {
    // The handler runs without the shell's lock, as the real shell calls it.
    if (auto handler = tray_handler(tray_id, &TrayConfig::on_icon)) handler(event);
}

void MemoryShell::choose_menu_item(std::string_view item_id, std::string_view tray_id) {
    if (auto handler = tray_handler(tray_id, &TrayConfig::on_menu)) handler(item_id);
}

std::vector<std::string> MemoryShell::calls() const {
    std::lock_guard lock(m_mutex);
    return m_log.calls();
}

std::size_t MemoryShell::count_calls(std::string_view prefix) const {
    std::lock_guard lock(m_mutex);
    return m_log.count(prefix);
}

std::vector<std::string> MemoryShell::calls_matching(std::string_view prefix) const {
    std::lock_guard lock(m_mutex);
    return m_log.matching(prefix);
}

void MemoryShell::clear_calls() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

std::vector<RecordedEvent> MemoryShell::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

// Matches the target label exactly; broadcasts from emit_all are stored with the target "*", so
// they show up only in events_to("*").
std::vector<RecordedEvent> MemoryShell::events_to(std::string_view target) const {
    std::lock_guard lock(m_mutex);
    std::vector<RecordedEvent> out;
    for (const auto& e : m_events) {
        if (e.target == target) out.push_back(e);
    }
    return out;
}

void MemoryShell::clear_events() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

// Returns a copy, so the test sees the window as it was at this moment, not later changes.
std::optional<MemoryWindow> MemoryShell::window(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) return std::nullopt;
    return it->second;
}

// Labels in creation order, with closed windows removed.
std::vector<std::string> MemoryShell::window_labels() const {
    std::lock_guard lock(m_mutex);
    return m_window_order;
}

std::optional<MemoryTray> MemoryShell::tray(std::string_view tray_id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_trays.find(tray_id);
    if (it == m_trays.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> MemoryShell::menu_item_text(std::string_view item_id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_menu_texts.find(item_id);
    if (it == m_menu_texts.end()) return std::nullopt;
    return it->second;
}

std::optional<int> MemoryShell::exit_code() const {
    std::lock_guard lock(m_mutex);
    return m_exit_code;
}

int MemoryShell::restart_count() const {
    std::lock_guard lock(m_mutex);
    return m_restarts;
}

// Common entry step of the logged shell calls. A call made while the state lock is held is
// reported as a test failure but still goes ahead. The call text is then appended to the log. When
// m_log.record reports that this operation on this label is to fail, as set through fail() and
// heal(), an error naming the pair is returned, and the caller passes it on instead of doing the
// work.
std::optional<ShellError> MemoryShell::enter(std::string_view operation, std::string_view label,
                                             std::string call) {
    // Called with m_mutex held.
    if (state_lock_held()) {
        ADD_FAILURE() << "shell called while the state lock is held: " << call;
    }
    if (m_log.record(std::move(call), operation, label)) {
        return ShellError{fmt::format("{} failed", CallLog::key(operation, label))};
    }
    return std::nullopt;
}

// Handles come from a counter that only grows, so no two windows get the same handle, even after
// windows are closed. A window starts focused only when it is both visible and asked for focus,
// and other windows keep their focus. The label is appended to m_window_order, which keeps
// creation order for window_labels().
void MemoryShell::add_window(const WindowConfig& config) {
    // Called with m_mutex held.
    MemoryWindow w;
    w.config = config;
    w.visible = config.visible;
    w.focused = config.visible && config.focus;
    w.logical_width = config.width;
    w.logical_height = config.height;
    w.handle = m_next_handle++;
    m_window_order.push_back(config.label);
    m_windows.emplace(config.label, std::move(w));
}

MemoryWindow* MemoryShell::find(std::string_view label) {
    const auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : &it->second;
}

// enter() runs before the duplicate check, so a call for an existing label is still logged, and an
// armed failure is returned instead of the "exists" error.
ShellResult<void> MemoryShell::create_window(const WindowConfig& config) {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("create", config.label, fmt::format("create {}", config.label))) {
        return std::unexpected(*err);
    }
    if (m_windows.contains(config.label)) {
        return std::unexpected(ShellError{fmt::format("window {} exists", config.label)});
    }
    add_window(config);
    return {};
}

// Checks the state lock but is not recorded in the log and cannot be made to fail.
bool MemoryShell::window_exists(std::string_view label) {
    std::lock_guard lock(m_mutex);
    if (state_lock_held()) {
        ADD_FAILURE() << "shell called while the state lock is held: window_exists " << label;
    }
    return find(label) != nullptr;
}

// Common body of the calls that act on one keyed entry: it locks, logs and may fail through
// enter(), answers "no <noun> <key>" for a missing key, and otherwise applies change to the entry
// with m_mutex still held. The answer type follows change: a lambda returning bool, as in
// is_window_visible, gives ShellResult<bool>, and one returning nothing gives ShellResult<void>.
template <typename Entries, typename Change>
auto MemoryShell::on_entry(Entries& entries, std::string_view noun, std::string_view operation,
                           std::string_view key, std::string call, Change change) {
    using Answer = std::invoke_result_t<Change&, typename Entries::mapped_type&>;
    std::lock_guard lock(m_mutex);
    if (auto err = enter(operation, key, std::move(call))) {
        return ShellResult<Answer>(std::unexpected(*err));
    }
    const auto it = entries.find(key);
    if (it == entries.end()) {
        return ShellResult<Answer>(std::unexpected(ShellError{fmt::format("no {} {}", noun, key)}));
    }
    if constexpr (std::is_void_v<Answer>) {
        change(it->second);
        return ShellResult<Answer>();
    } else {
        return ShellResult<Answer>(change(it->second));
    }
}

template <typename Change>
auto MemoryShell::on_window(std::string_view operation, std::string_view label, std::string call,
                            Change change) {
    return on_entry(m_windows, "window", operation, label, std::move(call), std::move(change));
}

// Showing does not give focus; only focus_window, or creation with focus set, does.
ShellResult<void> MemoryShell::show_window(std::string_view label) {
    return on_window("show", label, fmt::format("show {}", label),
                     [](MemoryWindow& w) { w.visible = true; });
}

// Hiding also drops focus.
ShellResult<void> MemoryShell::hide_window(std::string_view label) {
    return on_window("hide", label, fmt::format("hide {}", label), [](MemoryWindow& w) {
        w.visible = false;
        w.focused = false;
    });
}

ShellResult<void> MemoryShell::unminimize_window(std::string_view label) {
    return on_window("unminimize", label, fmt::format("unminimize {}", label),
                     [](MemoryWindow& w) { w.minimized = false; });
}

// Clears focus on every window before setting it on this one, so after a successful call this
// window is the only one focused.
ShellResult<void> MemoryShell::focus_window(std::string_view label) {
    return on_window("focus", label, fmt::format("focus {}", label), [this](MemoryWindow& w) {
        for (auto& [name, other] : m_windows) other.focused = false;
        w.focused = true;
    });
}

ShellResult<bool> MemoryShell::is_window_visible(std::string_view label) {
    return on_window("is_visible", label, fmt::format("is_visible {}", label),
                     [](MemoryWindow& w) { return w.visible; });
}

// The lambdas capture by reference; on_entry calls them before it returns, while x and y still
// exist.
ShellResult<void> MemoryShell::set_window_position(std::string_view label, std::int32_t x,
                                                   std::int32_t y) {
    return on_window("position", label, fmt::format("position {} {} {}", label, x, y),
                     [&](MemoryWindow& w) {
                         w.x = x;
                         w.y = y;
                     });
}

ShellResult<void> MemoryShell::set_window_size(std::string_view label, std::uint32_t width,
                                               std::uint32_t height) {
    return on_window("size", label, fmt::format("size {} {} {}", label, width, height),
                     [&](MemoryWindow& w) {
                         w.width = width;
                         w.height = height;
                     });
}

ShellResult<void> MemoryShell::set_window_logical_size(std::string_view label, double width,
                                                       double height) {
    return on_window("logical_size", label,
                     fmt::format("logical_size {} {} {}", label, width, height),
                     [&](MemoryWindow& w) {
                         w.logical_width = width;
                         w.logical_height = height;
                     });
}

// Gives the handle add_window assigned, which stays the same for as long as the window exists.
ShellResult<NativeWindow> MemoryShell::native_handle(std::string_view label) {
    return on_window("handle", label, fmt::format("handle {}", label),
                     [](MemoryWindow& w) { return w.handle; });
}

void MemoryShell::set_window_event_handler(WindowEventHandler handler) {
    std::lock_guard lock(m_mutex);
    m_window_handler = std::move(handler);
}

// Returns a copy of the list last given to set_monitors.
ShellResult<std::vector<MonitorRect>> MemoryShell::available_monitors() {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("monitors", {}, "monitors")) return std::unexpected(*err);
    return m_monitors;
}

// After set_primary_monitor(std::nullopt), the call still succeeds but with an empty value, as on
// a system that reports no primary monitor.
ShellResult<std::optional<MonitorRect>> MemoryShell::primary_monitor() {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("primary_monitor", {}, "primary_monitor")) return std::unexpected(*err);
    return m_primary;
}

ShellResult<void> MemoryShell::emit_to(std::string_view label, std::string_view event,
                                       std::string_view payload_json) {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("emit", label, fmt::format("emit {} {} {}", label, event, payload_json))) {
        return std::unexpected(*err);
    }
    // Like a real shell, an event to a label without a window goes nowhere
    // and is no error.
    m_events.push_back({std::string(label), std::string(event), std::string(payload_json)});
    return {};
}

// Recorded once with the target "*", however many windows exist.
ShellResult<void> MemoryShell::emit_all(std::string_view event, std::string_view payload_json) {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("emit_all", {}, fmt::format("emit_all {} {}", event, payload_json))) {
        return std::unexpected(*err);
    }
    m_events.push_back({"*", std::string(event), std::string(payload_json)});
    return {};
}

// As with create_window, the call is logged and may fail before the duplicate check. Menu texts go
// into one map shared by all trays and keyed by item id alone, so a second tray that reuses an
// item id overwrites the first tray's text; separators get no entry. The id is copied before
// config is moved into the tray.
ShellResult<void> MemoryShell::build_tray(TrayConfig config) {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("build_tray", config.id, fmt::format("build_tray {}", config.id))) {
        return std::unexpected(*err);
    }
    if (m_trays.contains(config.id)) {
        return std::unexpected(ShellError{fmt::format("tray {} exists", config.id)});
    }
    MemoryTray tray;
    tray.icon.assign(config.png.begin(), config.png.end());
    tray.tooltip = config.tooltip;
    for (const TrayMenuItem& item : config.menu) {
        if (!item.separator) m_menu_texts[item.id] = item.text;
    }
    const std::string id = config.id;
    tray.config = std::move(config);
    m_trays.emplace(id, std::move(tray));
    return {};
}

// Like window_exists: it checks the state lock, is not logged and never fails.
bool MemoryShell::tray_exists(std::string_view tray_id) {
    std::lock_guard lock(m_mutex);
    if (state_lock_held()) {
        ADD_FAILURE() << "shell called while the state lock is held: tray_exists " << tray_id;
    }
    return m_trays.contains(tray_id);
}

ShellResult<void> MemoryShell::set_tray_icon(std::string_view tray_id,
                                             std::span<const unsigned char> png) {
    return on_entry(m_trays, "tray", "set_tray_icon", tray_id,
                    fmt::format("set_tray_icon {} {} bytes", tray_id, png.size()),
                    [&](MemoryTray& tray) { tray.icon.assign(png.begin(), png.end()); });
}

ShellResult<void> MemoryShell::set_tray_tooltip(std::string_view tray_id,
                                                std::string_view tooltip) {
    return on_entry(m_trays, "tray", "set_tray_tooltip", tray_id,
                    fmt::format("set_tray_tooltip {} {}", tray_id, tooltip),
                    [&](MemoryTray& tray) { tray.tooltip = tooltip; });
}

// Only item ids declared by a built tray have entries, so any other id fails with "no menu item
// <id>".
ShellResult<void> MemoryShell::set_menu_item_text(std::string_view item_id, std::string_view text) {
    return on_entry(m_menu_texts, "menu item", "set_menu_item_text", item_id,
                    fmt::format("set_menu_item_text {} {}", item_id, text),
                    [&](std::string& entry) { entry = text; });
}

// With deferral on, the job waits in m_jobs until the test calls run_main_jobs. Otherwise it runs
// at once on the calling thread, after the lock is released, so the job may call the shell itself.
// An error from enter() drops the job without running it.
ShellResult<void> MemoryShell::run_on_main_thread(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (auto err = enter("run_on_main_thread", {}, "run_on_main_thread")) {
            return std::unexpected(*err);
        }
        if (m_defer_jobs) {
            m_jobs.push_back(std::move(job));
            return {};
        }
    }
    job();
    return {};
}

// An armed failure is logged but ignored, so the exit code is stored anyway.
void MemoryShell::exit(int code) {
    std::lock_guard lock(m_mutex);
    (void)enter("exit", {}, fmt::format("exit {}", code));
    m_exit_code = code;
}

// The restart is counted even when a failure is armed for it.
void MemoryShell::restart() {
    std::lock_guard lock(m_mutex);
    (void)enter("restart", {}, "restart");
    ++m_restarts;
}

// Fails with "no data folder" while m_data_folder is empty.
ShellResult<std::filesystem::path> MemoryShell::data_folder() {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("data_folder", {}, "data_folder")) return std::unexpected(*err);
    if (!m_data_folder) return std::unexpected(ShellError{"no data folder"});
    return *m_data_folder;
}

// Marks a shortcut as taken by another program, so register_global_shortcut then fails for it.
void MemoryShell::hold_shortcut_elsewhere(const Shortcut& shortcut) {
    std::lock_guard lock(m_mutex);
    m_held_elsewhere.push_back(shortcut);
}

// Test-side setter: unlike enable_autostart, it is not logged and cannot fail.
void MemoryShell::set_autostart_enabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_autostart = enabled;
}

std::vector<Shortcut> MemoryShell::registered_shortcuts() const {
    std::lock_guard lock(m_mutex);
    return m_shortcuts;
}

bool MemoryShell::autostart_enabled() const {
    std::lock_guard lock(m_mutex);
    return m_autostart;
}

ShellResult<void> MemoryShell::enable_autostart() {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("enable_autostart", {}, "enable_autostart")) return std::unexpected(*err);
    m_autostart = true;
    return {};
}

ShellResult<void> MemoryShell::disable_autostart() {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("disable_autostart", {}, "disable_autostart"))
        return std::unexpected(*err);
    m_autostart = false;
    return {};
}

ShellResult<bool> MemoryShell::is_autostart_enabled() {
    std::lock_guard lock(m_mutex);
    if (auto err = enter("is_autostart_enabled", {}, "is_autostart_enabled")) {
        return std::unexpected(*err);
    }
    return m_autostart;
}

// Checks run in order: an armed failure, then a shortcut held elsewhere, then one already
// registered; only a shortcut that passes all three is appended. The logged text uses
// shortcut_text(shortcut).
ShellResult<void> MemoryShell::register_global_shortcut(const Shortcut& shortcut) {
    std::lock_guard lock(m_mutex);
    const std::string text = shortcut_text(shortcut);
    if (auto err = enter("register_shortcut", {}, fmt::format("register_shortcut {}", text))) {
        return std::unexpected(*err);
    }
    if (std::ranges::find(m_held_elsewhere, shortcut) != m_held_elsewhere.end()) {
        return std::unexpected(ShellError{fmt::format("{} is held by another application", text)});
    }
    if (std::ranges::find(m_shortcuts, shortcut) != m_shortcuts.end()) {
        return std::unexpected(ShellError{fmt::format("{} is already registered", text)});
    }
    m_shortcuts.push_back(shortcut);
    return {};
}

// m_shortcuts is appended to only by register_global_shortcut, which refuses duplicates, so at
// most one entry matches. An unregistered shortcut fails with "<text> is not registered".
ShellResult<void> MemoryShell::unregister_global_shortcut(const Shortcut& shortcut) {
    std::lock_guard lock(m_mutex);
    const std::string text = shortcut_text(shortcut);
    if (auto err = enter("unregister_shortcut", {}, fmt::format("unregister_shortcut {}", text))) {
        return std::unexpected(*err);
    }
    const auto it = std::ranges::find(m_shortcuts, shortcut);
    if (it == m_shortcuts.end()) {
        return std::unexpected(ShellError{fmt::format("{} is not registered", text)});
    }
    m_shortcuts.erase(it);
    return {};
}

// The log entry carries no shortcut text and an armed failure is ignored, so the answer always
// reflects m_shortcuts.
bool MemoryShell::is_global_shortcut_registered(const Shortcut& shortcut) {
    std::lock_guard lock(m_mutex);
    (void)enter("is_shortcut_registered", {}, "is_shortcut_registered");
    return std::ranges::find(m_shortcuts, shortcut) != m_shortcuts.end();
}

}  // namespace harnwick::testing
