#pragma once
// The tray icon: its picture and tooltip follow the focus status, its menu
// shows today's focused time and leads back to the main window or out.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "app/engine/focus_status.h"
#include "app/shell.h"

namespace harnwick {

struct Snapshot;

inline constexpr std::string_view k_tray_id = "main";
inline constexpr std::string_view k_tray_tooltip = "Harnwick";
inline constexpr std::string_view k_menu_show = "show";
inline constexpr std::string_view k_menu_today = "today";
inline constexpr std::string_view k_menu_quit = "quit";

// The tray picture and tooltip; the value is the picture's index.
enum class TrayIconState : std::uint8_t {
    idle = 0,
    on_task = 1,
    drifting = 2,
    on_break = 3,
    blocked = 4
};

// No session and away show the idle picture; every other status its own.
TrayIconState tray_icon_state(FocusStatus status);

// The built-in 32 x 32 PNG of that state.
std::span<const unsigned char> tray_picture(TrayIconState state);

// "Harnwick", or "Harnwick · On task" and the like.
std::string_view tray_tooltip(TrayIconState state);

// The menu's informative item: "Today: 1h 30m focused", "Today: 59m focused".
std::string today_text(std::int64_t focus_secs);

// What the tray last showed, so that each publish touches the tray only where
// something changed. The text and the picture have a lock each; neither is
// taken by a thread that holds the state lock.
class TrayCache {
public:
    explicit TrayCache(std::string today_item) : m_today_item(std::move(today_item)) {}

    const std::string& today_item() const { return m_today_item; }

    // Runs `apply` and keeps `text` when it differs from the last text.
    template <class F>
    void set_text_if_changed(const std::string& text, F&& apply) {
        check_lock_order();
        std::lock_guard lock(m_text_mutex);
        if (text == m_text) return;
        apply();
        m_text = text;
    }

    // Runs `apply` when `state` differs from the last picture; the state is
    // kept whatever `apply` achieved.
    template <class F>
    void set_picture_if_changed(TrayIconState state, F&& apply) {
        check_lock_order();
        std::lock_guard lock(m_picture_mutex);
        if (state == m_picture) return;
        apply();
        m_picture = state;
    }

private:
    // Debug builds stop when a holder of the state lock comes here.
    static void check_lock_order();

    const std::string m_today_item;
    std::mutex m_text_mutex;
    std::string m_text;  // empty until the first publish
    std::mutex m_picture_mutex;
    TrayIconState m_picture = TrayIconState::idle;
};

// Setup's tray: hands the TrayCache to the shell and builds the icon "main"
// with the idle picture, its tooltip, the menu and both handlers.
ShellResult<void> setup_tray(App app);

// Brings the tray up to date with the state record: the menu's text and the
// picture with its tooltip, each only when it changed. Nothing happens before
// the tray's setup. Runs without the state lock.
void update_tray(App app, const Snapshot& snapshot);

// "show" brings the main window forward, "quit" asks the quit guard.
void on_menu_event(App app, std::string_view item_id);

// A left click (on release) hides a visible main window and shows a hidden one.
void on_tray_icon_event(App app, const TrayIconEvent& event);

}  // namespace harnwick
