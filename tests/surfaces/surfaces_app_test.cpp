/*
 * Tests the surfaces against the in-memory shell and scripted platform: window close and other
 * window events, tray clicks and the tray menu, the quit guard with and without a locked session,
 * and restart. They also run publish_tail from two threads at once. SurfacesShellTest routes the
 * shell's window events to on_window_event on the fixture's app and seeds tracking and session
 * state through the shared lock.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/base/clock.h"
#include "app/surfaces/main_window.h"
#include "app/surfaces/publish.h"
#include "app/surfaces/surfaces.h"
#include "tests/support/surfaces_fixture.h"

namespace harnwick {
namespace {

using Kind = TrayIconEvent::Kind;
using Button = TrayIconEvent::Button;
using ButtonState = TrayIconEvent::ButtonState;

class SurfacesShellTest : public SurfacesAppTest {
protected:
    void SetUp() override {
        SurfacesAppTest::SetUp();
        // Without this handler, request_close would never reach the app, and closing would not be
        // prevented.
        shell.set_window_event_handler([this](std::string_view label, WindowEvent& event) {
            on_window_event(app, label, event);
        });
    }

    void track_surfaces() {
        auto state = shared->lock();
        // Every field is set non-empty, so each close shows which of them it clears; the test
        // calls this before each label because a nudge close resets them.
        state->tracking.shown_banner = ShownBanner{Banner::drift, 0, 1'773'000'100};
        state->tracking.drift_since = 1'773'000'000;
        state->tracking.last_nudge_at = 1'773'000'050;
        state->tracking.nudge_count = 2;
        state->tracking.block_shown = true;
    }

    // The session starts at 1'773'000'000; tests pass the end relative to that start.
    void start_session(bool locked, std::optional<std::int64_t> ends_at) {
        auto state = shared->lock();
        ActiveSession s;
        s.task = "report";
        s.id = 3;
        s.started_at = 1'773'000'000;
        s.locked = locked;
        s.ends_at = ends_at;
        state->session = s;
    }
};

TEST_F(SurfacesShellTest, ClosingAWindowOnlyHidesIt) {
    // The loop below relies on the labels nudge-3 and block-2 existing after this call.
    ASSERT_TRUE(ensure_surface_windows(app, 3));
    for (const char* label : {"main", "nudge", "nudge-3", "block", "block-2"}) {
        track_surfaces();
        shell.set_visible(label, true);
        // False means the close was prevented; the window is only hidden.
        EXPECT_FALSE(shell.request_close(label)) << label;
        ASSERT_TRUE(shell.window(label)) << label;
        EXPECT_FALSE(shell.window(label)->visible) << label;

        auto state = shared->lock();
        const bool nudge = std::string_view(label).starts_with("nudge");
        const bool block = std::string_view(label).starts_with("block");
        // Closing any nudge label clears the banner, drift start and last nudge, and sets the
        // count to 0. Closing a block label clears block_shown. Closing main clears nothing, e.g.
        // after "nudge-3" block_shown is still true.
        EXPECT_EQ(state->tracking.shown_banner.has_value(), !nudge) << label;
        EXPECT_EQ(state->tracking.drift_since.has_value(), !nudge) << label;
        EXPECT_EQ(state->tracking.last_nudge_at.has_value(), !nudge) << label;
        EXPECT_EQ(state->tracking.nudge_count, nudge ? 0u : 2u) << label;
        EXPECT_EQ(state->tracking.block_shown, !block) << label;
    }
    // Nothing is published on a close.
    EXPECT_TRUE(shell.events().empty());

    // Other window events change nothing; a failing hide still keeps the window.
    WindowEvent moved{.kind = WindowEvent::Kind::moved};
    on_window_event(app, "main", moved);
    // Only a close request sets prevent_close.
    EXPECT_FALSE(moved.prevent_close);
    shell.fail("hide", "block");
    EXPECT_FALSE(shell.request_close("block"));
}

TEST(SurfacesWindowEventTest, CloseBeforeTheStateExists) {
    testing::MemoryShell shell;
    testing::ScriptedPlatform platform;
    shell.add_configured_windows();
    WindowEvent close{.kind = WindowEvent::Kind::close_requested};
    // An App built on a shell with no kept state still prevents the close, and its only shell call
    // is the hide.
    on_window_event({shell, platform}, "nudge", close);
    EXPECT_TRUE(close.prevent_close);
    EXPECT_EQ(shell.calls(), std::vector<std::string>{"hide nudge"});
}

TEST_F(SurfacesShellTest, LeftClickTogglesTheMainWindow) {
    const TrayIconEvent release{Kind::click, Button::left, ButtonState::up};
    // main starts visible here, so the first left release hides it and the second shows and
    // focuses it.
    shell.click_tray(release);
    EXPECT_FALSE(shell.window("main")->visible);
    shell.click_tray(release);
    EXPECT_TRUE(shell.window("main")->visible);
    EXPECT_TRUE(shell.window("main")->focused);

    shell.clear_calls();
    for (const TrayIconEvent& ignored :
         {TrayIconEvent{Kind::click, Button::left, ButtonState::down},
          TrayIconEvent{Kind::click, Button::right, ButtonState::up},
          TrayIconEvent{Kind::click, Button::middle, ButtonState::up},
          TrayIconEvent{Kind::double_click, Button::left, ButtonState::up},
          TrayIconEvent{Kind::enter, Button::left, ButtonState::up},
          TrayIconEvent{Kind::move, Button::left, ButtonState::up},
          TrayIconEvent{Kind::leave, Button::left, ButtonState::up}}) {
        // Only a left-button release of a single click toggles the window; none of these seven
        // reaches the shell.
        shell.click_tray(ignored);
    }
    EXPECT_TRUE(shell.calls().empty());

    // A visibility that cannot be read counts as hidden.
    shell.fail("is_visible", "main");
    shell.click_tray(release);
    EXPECT_EQ(shell.count_calls("show main"), 1u);
}

// The tray menu has four entries. "Today" reads 0m on a fresh store and is disabled, so choosing
// it changes nothing.
TEST_F(SurfacesShellTest, TrayIsBuiltWithItsMenu) {
    const auto tray = shell.tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->tooltip, "Harnwick");
    EXPECT_FALSE(tray->config.menu_on_left_click);
    const auto idle = tray_picture(TrayIconState::idle);
    EXPECT_TRUE(std::equal(tray->icon.begin(), tray->icon.end(), idle.begin(), idle.end()));
    ASSERT_EQ(tray->config.menu.size(), 4u);
    EXPECT_EQ(tray->config.menu[0].id, "show");
    EXPECT_EQ(tray->config.menu[0].text, "Show focus box");
    EXPECT_EQ(tray->config.menu[1].id, "today");
    EXPECT_EQ(tray->config.menu[1].text, "Today: 0m focused");
    EXPECT_FALSE(tray->config.menu[1].enabled);
    EXPECT_TRUE(tray->config.menu[2].separator);
    EXPECT_EQ(tray->config.menu[3].id, "quit");
    EXPECT_EQ(tray->config.menu[3].text, "Quit");
    EXPECT_TRUE(shell.kept().tray.get());

    shell.set_visible("main", false);
    shell.choose_menu_item("today");
    EXPECT_FALSE(shell.window("main")->visible);
    shell.choose_menu_item("show");
    EXPECT_TRUE(shell.window("main")->visible);
}

TEST_F(SurfacesShellTest, QuitGuardDuringAndAfterALockedSession) {
    ManualClock clock{1'773'000'000};
    // The session is locked and ends 600 seconds after its start.
    start_session(true, 1'773'000'000 + 600);
    shell.set_visible("main", false);

    // Through the tray: refused, the main window comes forward with the toast.
    shell.choose_menu_item("quit");
    EXPECT_FALSE(shell.exit_code());
    const std::string text = "Quitting is off until " + clock_12h(1'773'000'600) + ".";
    EXPECT_EQ(shell.events_to("main"),
              (std::vector<testing::RecordedEvent>{{"main", "toast", "\"" + text + "\""}}));
    // The calls come in order: show, unminimize and focus come before the toast, so the toast
    // lands on a window in front.
    EXPECT_EQ(shell.calls_matching(""),
              (std::vector<std::string>{"show main", "unminimize main", "focus main",
                                        "emit main toast \"" + text + "\""}));

    // Through the command: the same text as the error, also when the toast fails.
    shell.fail("emit");
    // The toast failing does not turn the refusal into an allow; the command returns the same text
    // as the error.
    const auto refused = quit_guard(app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), text);
    EXPECT_FALSE(shell.exit_code());

    // At the end itself the quit is allowed.
    clock.set(1'773'000'600);
    EXPECT_TRUE(quit_guard(app));
    EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(SurfacesShellTest, QuitAllowedWithoutALock) {
    ManualClock clock{1'773'000'000};
    // An unlocked session never blocks quitting, even before its end, and no toast is sent.
    start_session(false, 1'773'000'000 + 600);
    shell.choose_menu_item("quit");
    EXPECT_EQ(shell.exit_code(), 0);
    EXPECT_TRUE(shell.events().empty());

    testing::MemoryShell bare;
    EXPECT_TRUE(quit_guard({bare, platform}));  // no state, no session
    EXPECT_EQ(bare.exit_code(), 0);
}

TEST_F(SurfacesShellTest, RestartIsTheShells) {
    restart_app(app);
    EXPECT_EQ(shell.restart_count(), 1);
}

// A poll-like thread and a main-like thread run the tail at once; the shell
// and the stores must stay whole and no shell call may happen under the lock.
TEST_F(SurfacesShellTest, TailsOnTwoThreadsAtOnce) {
    // Two monitors, the second with a 1.5 scale, so the surface windows are placed across both.
    shell.set_monitors({{1.0, 0, 0, 1920, 1080}, {1.5, 1920, 0, 2560, 1440}});
    ASSERT_TRUE(ensure_surface_windows(app, 2));
    start_session(false, std::nullopt);
    auto poll = [&] {
        for (int i = 0; i < 40; ++i) {
            auto state = shared->lock();
            state->tracking.status = i % 2 ? FocusStatus::drifting : FocusStatus::on_task;
            state->tracking.block_window = 9;
            SurfaceActions actions;
            // Rounds cycle through nudge, block and hiding both, e.g. rounds 0, 1 and 2 cover each
            // case once.
            if (i % 3 == 0) actions.push_back(action::Nudge{Banner::drift, 0});
            if (i % 3 == 1) actions.push_back(action::Block{"Video"});
            if (i % 3 == 2) actions = {action::HideNudge{}, action::HideBlock{}};
            publish_tail(app, state, std::move(actions));
        }
    };
    auto main = [&] {
        for (int i = 0; i < 40; ++i) {
            // Every fourth round, i.e. 10 of the 40, also syncs the surfaces from outside the
            // lock.
            if (i % 4 == 0) sync_surfaces(app);
            auto state = shared->lock();
            state->tracking.status = FocusStatus::blocked;
            publish_tail(app, state, {action::Minimize{4}});
        }
    };
    std::thread a(poll);
    std::thread b(main);
    a.join();
    b.join();
    // 40 rounds on each thread give 80 publishes, and each publish_tail emits the state once.
    EXPECT_EQ(shell.count_calls("emit_all state"), 80u);
    const auto rects = surface_store(shell)->rects(Surface::nudge);
    // The stored nudge rectangles are either absent or a whole set of two, never a partial one.
    EXPECT_TRUE(rects.empty() || rects.size() == 2u);
}

}  // namespace
}  // namespace harnwick
