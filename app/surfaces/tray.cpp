/*
 * Turns the published state into the tray's look and wires the tray's menu and clicks to the main
 * window. update_tray maps a snapshot to a menu text and an icon state and asks TrayCache whether
 * either changed. Only then does it post a job to the main thread that touches the tray.
 * setup_tray must run first: it places the cache that update_tray looks for, and it builds the
 * icon with the idle picture that the cache also starts from.
 */
#include "app/surfaces/tray.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include <fmt/format.h>

#include "app/engine/app_state.h"
#include "app/engine/snapshot.h"
#include "app/resources/embedded.h"
#include "app/surfaces/main_window.h"

namespace harnwick {

// This runs before either cache lock is taken, so in debug builds a thread that already holds the
// state lock stops here rather than nesting a cache lock inside it.
void TrayCache::check_lock_order() { assert(!state_lock_held_by_this_thread()); }

TrayIconState tray_icon_state(FocusStatus status) {
    switch (status) {
        case FocusStatus::no_session: return TrayIconState::idle;
        case FocusStatus::on_task: return TrayIconState::on_task;
        case FocusStatus::drifting: return TrayIconState::drifting;
        case FocusStatus::blocked: return TrayIconState::blocked;
        case FocusStatus::away: return TrayIconState::idle;
        case FocusStatus::break_: return TrayIconState::on_break;
    }
    // Reached only for a value outside the enumerators, which falls back to the idle picture.
    return TrayIconState::idle;
}

std::span<const unsigned char> tray_picture(TrayIconState state) {
    switch (state) {
        case TrayIconState::idle: return embedded::tray_0;
        case TrayIconState::on_task: return embedded::tray_1;
        case TrayIconState::drifting: return embedded::tray_2;
        case TrayIconState::on_break: return embedded::tray_3;
        case TrayIconState::blocked: return embedded::tray_4;
    }
    return embedded::tray_0;
}

std::string_view tray_tooltip(TrayIconState state) {
    switch (state) {
        case TrayIconState::idle: return "Harnwick";
        case TrayIconState::on_task: return "Harnwick \u00B7 On task";
        case TrayIconState::drifting: return "Harnwick \u00B7 Drifting";
        case TrayIconState::on_break: return "Harnwick \u00B7 On a break";
        case TrayIconState::blocked: return "Harnwick \u00B7 Blocked";
    }
    return "Harnwick";
}

std::string today_text(std::int64_t focus_secs) {
    // Negative input is clamped to zero, and seconds short of a whole minute are dropped: 5400
    // gives 1h 30m, 3660 gives 1h 01m, 3599 gives 59m and -5 gives 0m.
    const std::int64_t secs = std::max<std::int64_t>(focus_secs, 0);
    const std::string figure = secs >= 3600
                                   ? fmt::format("{}h {:02}m", secs / 3600, (secs / 60) % 60)
                                   : fmt::format("{}m", secs / 60);
    return fmt::format("Today: {} focused", figure);
}

void update_tray(App app, const Snapshot& snapshot) {
    const std::shared_ptr<TrayCache> cache = app.shell.kept().tray.get();
    if (!cache) return;

    const std::string text = today_text(snapshot.today.focus_secs);
    // The job captures the item id and the text by value because it runs later on the main thread,
    // after this call's locals are gone.
    cache->set_text_if_changed(text, [&] {
        Shell& shell = app.shell;
        (void)shell.run_on_main_thread([&shell, item = cache->today_item(), text] {
            (void)shell.set_menu_item_text(item, text);
        });
    });

    // The tray changes are posted to the main thread rather than made here:
    // made from another thread they would wait for the main thread while
    // holding a cache lock, and a publish on the main thread would wait for
    // that lock. Posted jobs run in order, so the tray ends up showing what
    // the cache holds.
    const TrayIconState state = tray_icon_state(snapshot.status);
    cache->set_picture_if_changed(state, [&] {
        Shell& shell = app.shell;
        (void)shell.run_on_main_thread([&shell, state] {
            // Checked when the job runs, since the tray may be gone by then.
            if (!shell.tray_exists(k_tray_id)) return;
            const auto picture = tray_picture(state);
            if (picture.empty()) return;  // no image to make: neither changes
            (void)shell.set_tray_icon(k_tray_id, picture);
            (void)shell.set_tray_tooltip(k_tray_id, tray_tooltip(state));
        });
    });
}

ShellResult<void> setup_tray(App app) {
    // The cache goes in before the tray is built, and its item id is the same k_menu_today id the
    // menu entry uses, so posted text lands on that entry.
    app.shell.kept().tray.keep(std::make_shared<TrayCache>(std::string(k_menu_today)));
    TrayConfig config;
    config.id = std::string(k_tray_id);
    config.tooltip = std::string(k_tray_tooltip);
    config.png = tray_picture(TrayIconState::idle);
    config.menu = {
        {std::string(k_menu_show), "Show focus box", true, false},
        // Replaced by the first publish; only informative, so not clickable.
        {std::string(k_menu_today), "Today: 0m focused", false, false},
        {"", "", true, true},
        {std::string(k_menu_quit), "Quit", true, false},
    };
    // With the menu kept off the left button, a left click reaches on_tray_icon_event and toggles
    // the main window.
    config.menu_on_left_click = false;
    config.on_menu = [app](std::string_view item_id) { on_menu_event(app, item_id); };
    config.on_icon = [app](const TrayIconEvent& event) { on_tray_icon_event(app, event); };
    return app.shell.build_tray(std::move(config));
}

void on_menu_event(App app, std::string_view item_id) {
    if (item_id == k_menu_show) {
        show_main_window(app);
    } else if (item_id == k_menu_quit) {
        // A refusal has already been shown in the main window by the guard.
        (void)quit_guard(app);
    }
}

void on_tray_icon_event(App app, const TrayIconEvent& event) {
    // Only the release of a left click counts; presses, other buttons and other event kinds are
    // ignored.
    if (event.kind != TrayIconEvent::Kind::click || event.button != TrayIconEvent::Button::left ||
        event.state != TrayIconEvent::ButtonState::up) {
        return;
    }
    // A visibility query that fails counts as hidden, so the click shows the window.
    if (app.shell.window_exists(k_main_label) &&
        app.shell.is_window_visible(k_main_label).value_or(false)) {
        (void)app.shell.hide_window(k_main_label);
        return;
    }
    show_main_window(app);
}

}  // namespace harnwick
