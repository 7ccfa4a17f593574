/*
 * Tests of run_poll_tick, driven through the PollerTest fixture: each test starts a session, moves
 * the manual clock, sets the foreground window, and checks the surface actions a tick returns, the
 * tracking state and what reaches the store. tick runs one tick at the current clock. step moves
 * the clock on (3 s unless given) before its tick, and its optional third value is the idle time
 * the platform reports. Expected totals are read as {focus, drift} seconds.
 */
#include <gtest/gtest.h>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/poll/poll_tick.h"
#include "app/store/store.h"
#include "tests/poll/poller_fixture.h"

namespace harnwick {
namespace {

using Tick = PollerTest;

// The first tick only sets the baseline, so it shows Time{0, 0}. Each later gap is accounted up to
// a cap of 10 s, and a negative gap counts as zero.
TEST_F(Tick, FirstTickAccountsNothingAndGapsAreCapped) {
    start();
    EXPECT_EQ(tick(editor), (SurfaceActions{action::Time{0, 0}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::on_task);
    EXPECT_EQ(step(editor), (SurfaceActions{action::Time{3, 0}}));
    // Ten minutes asleep count ten seconds.
    EXPECT_EQ(step(editor, 600), (SurfaceActions{action::Time{10, 0}}));
    // A clock set back accounts nothing.
    EXPECT_EQ(step(editor, -30), (SurfaceActions{action::Time{0, 0}}));
    step(news, 3);
    step(news, 4);
    // Focus is 3 + 10 + 0 = 13 and drift is 3 + 4 = 7. The same focus is also written to the open
    // session row.
    EXPECT_EQ(stored_totals(), (DayTotals{13, 7}));
    EXPECT_EQ(state.session_focus, 13);
    auto row = read_open_session_row(state.db);
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->focus_secs, 13);
}

// drift_since marks the start of the current drift run. A 59 s gap keeps the run going, while a 60
// s gap restarts it at the tick's time.
TEST_F(Tick, GapOverFiftyNineSecondsEndsTheDriftRun) {
    start();
    tick(news);
    const std::int64_t began = now_secs();
    EXPECT_EQ(state.tracking.drift_since, began);
    step(news, 59);
    EXPECT_EQ(state.tracking.drift_since, began);
    step(news, 60);
    EXPECT_EQ(state.tracking.drift_since, now_secs());
    EXPECT_EQ(state.tracking.status, FocusStatus::drifting);
    EXPECT_EQ(state.tracking.drift_window, news.window);
}

// Ticks every 3 s on a drifting window for 15 minutes of a 10-minute-focus session, recording when
// drift nudges are shown and hidden.
TEST_F(Tick, DriftNudgeSchedule) {
    start(600);
    const std::int64_t t0 = now_secs();
    std::vector<std::int64_t> shown;
    std::vector<std::int64_t> hidden;
    for (std::int64_t t = 0; t <= 900; t += 3) {
        clock.set(t0 + t);
        const auto actions = tick(news);
        if (count_of<action::HideNudge>(actions)) hidden.push_back(t);
        for (const auto& a : actions) {
            if (const auto* n = std::get_if<action::Nudge>(&a)) {
                EXPECT_EQ(n->banner, Banner::drift);
                shown.push_back(t);
            }
        }
    }
    // Nudges come at 30, 120, 300, 600 and 900 s into the run. Each is hidden 21 s later, except
    // the last, because the loop stops at 900.
    EXPECT_EQ(shown, (std::vector<std::int64_t>{30, 120, 300, 600, 900}));
    EXPECT_EQ(hidden, (std::vector<std::int64_t>{51, 141, 321, 621}));
    EXPECT_EQ(state.tracking.nudge_count, 5u);
    // The drift run ends on an on-task tick; its banner goes with it.
    clock.set(t0 + 903);
    EXPECT_EQ(tick(editor), (SurfaceActions{action::HideNudge{}, action::Time{3, 0}}));
    EXPECT_EQ(state.tracking.nudge_count, 0u);
    EXPECT_FALSE(state.tracking.drift_since);
    // Drift is 300 ticks × 3 s = 900 s; the first tick at t = 0 adds nothing.
    EXPECT_EQ(stored_totals().drift_secs, 900);
}

// Nudge settings of 5 and -40 both give a first nudge at 12 s, so low values are raised to a
// floor. Idle settings of 10 and 0 both behave as 30 s: 29 s idle stays on task, 30 s is away.
TEST_F(Tick, NudgeAndIdleSettingsAreClamped) {
    for (const std::int64_t setting : {5, -40}) {
        state.settings.nudge_after_secs = setting;
        start();
        const std::int64_t t0 = now_secs();
        std::optional<std::int64_t> first;
        for (std::int64_t t = 0; t <= 30 && !first; t += 3) {
            clock.set(t0 + t);
            if (!nudges_in(tick(news)).empty()) first = t;
        }
        EXPECT_EQ(first, 12) << setting;
        end_session_core(state);
    }
    for (const std::uint64_t setting : {10u, 0u}) {
        state.settings.idle_after_secs = setting;
        start();
        tick(editor, 29);
        EXPECT_EQ(state.tracking.status, FocusStatus::on_task) << setting;
        step(editor, 3, 30);
        EXPECT_EQ(state.tracking.status, FocusStatus::away) << setting;
        end_session_core(state);
    }
}

// A blocked app gets Minimize, or Close once the setting changes, on every tick, never the
// overlay. Its 3 s per step count as drift: 3 steps give {0, 9}.
TEST_F(Tick, BlockedAppIsMinimizedOrClosedOnEveryTick) {
    start();
    EXPECT_EQ(tick(chat), (SurfaceActions{action::Minimize{chat.window}, action::Time{0, 0}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::blocked);
    EXPECT_EQ(step(chat), (SurfaceActions{action::Minimize{chat.window}, action::Time{0, 3}}));
    state.settings.blocked_app_action = BlockedAppAction::close;
    EXPECT_EQ(step(chat), (SurfaceActions{action::Close{chat.window}, action::Time{0, 3}}));
    EXPECT_EQ(step(chat), (SurfaceActions{action::Close{chat.window}, action::Time{0, 3}}));
    EXPECT_FALSE(state.tracking.block_shown);
    EXPECT_EQ(stored_totals(), (DayTotals{0, 9}));
}

// A blocked page raises the Block overlay only on the tick that first sees it. Later ticks only
// account drift until an on-task window brings HideBlock.
TEST_F(Tick, BlockedPageShowsTheOverlayOnce) {
    start();
    EXPECT_EQ(tick(social), (SurfaceActions{action::Block{"Social"}, action::Time{0, 0}}));
    EXPECT_TRUE(state.tracking.block_shown);
    EXPECT_EQ(state.tracking.block_window, social.window);
    EXPECT_EQ(step(social), (SurfaceActions{action::Time{0, 3}}));
    EXPECT_EQ(step(social), (SurfaceActions{action::Time{0, 3}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::blocked);
    // Our own window while the overlay is up counts as drift and keeps the status.
    const auto own = window_of("harnwick.exe", "Harnwick", 0x99, platform.current_process_id());
    EXPECT_EQ(step(own), (SurfaceActions{action::Time{0, 3}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::blocked);
    // Back on task, the overlay goes.
    EXPECT_EQ(step(editor), (SurfaceActions{action::HideBlock{}, action::Time{3, 0}}));
    EXPECT_FALSE(state.tracking.block_shown);
    // Drift is three 3 s steps (social, social, own window); focus is the final editor step.
    EXPECT_EQ(stored_totals(), (DayTotals{3, 9}));
}

// A fresh tab report for a blocked page means the browser extension handles the block: status is
// blocked but no overlay is shown.
TEST_F(Tick, PageTheExtensionBlocksItself) {
    start();
    tick(editor);
    const auto tab = window_of("chrome.exe", "Funny thread - Google Chrome", 0x21);
    for (const std::int64_t age : {0, 6, -20}) {
        // received_at is set 3 s ahead because step moves the clock by 3, so at the tick the
        // report is exactly `age` seconds old. -20 is a report from the future.
        state.last_tab_report = LastTabReport{"chrome", "https://www.reddit.com/r/x",
                                              "Funny thread", now_secs() + 3 - age};
        const auto actions = step(tab);
        EXPECT_EQ(actions, (SurfaceActions{action::Time{0, 3}})) << age;
        EXPECT_EQ(state.tracking.status, FocusStatus::blocked);
        EXPECT_FALSE(state.tracking.block_shown);
        ASSERT_TRUE(state.current_target);
        EXPECT_EQ(state.current_target->host, "reddit.com");
    }
    // A report 7 s old is the program's to block.
    state.last_tab_report->received_at = now_secs() + 3 - 7;
    // At 7 s old the report no longer counts as the extension's, so the program shows its own
    // overlay.
    EXPECT_EQ(step(tab), (SurfaceActions{action::Block{"Social"}, action::Time{0, 3}}));
}

// Cases where a tab report does or does not apply to a browser window: the target takes its host
// from the report only when that report matches.
TEST_F(Tick, TabReportMatching) {
    start();
    const auto tab = window_of("chrome.exe", "Quarterly numbers - Google Chrome", 0x22);
    auto report_at = [&](std::string browser, std::string title, std::int64_t age) {
        state.last_tab_report = LastTabReport{std::move(browser), "https://docs.google.com/d/1",
                                              std::move(title), now_secs() + 3 - age};
        step(tab);
        return state.current_target ? state.current_target->host : std::nullopt;
    };
    // A report up to 75 s old is accepted and one 76 s old is not. The report's browser must match
    // the window's program, and its title must match the tab's.
    EXPECT_EQ(report_at("chrome", "Quarterly numbers", 75), "docs.google.com");
    EXPECT_EQ(report_at("chrome", "Quarterly numbers", 76), std::nullopt);
    EXPECT_EQ(report_at("edge", "Quarterly numbers", 0), std::nullopt);
    EXPECT_EQ(report_at("chrome", "Other tab", 0), std::nullopt);
    // A blank report title matches any tab, and the target keeps that blank title.
    EXPECT_EQ(report_at("chrome", "  ", 0), "docs.google.com");
    EXPECT_EQ(state.current_target->title, "  ");
    // The fallback judges the window title as a browser window.
    report_at("chrome", "Other tab", 0);
    // Without a matching report, the target title is the window title without the browser suffix,
    // in lower case.
    EXPECT_EQ(state.current_target->title, "quarterly numbers");
    // A firefox report speaks for a zen window.
    state.last_tab_report = LastTabReport{"firefox", "https://github.com/x", "", now_secs() + 3};
    step(window_of("zen.exe", "x - Zen Browser", 0x23));
    EXPECT_EQ(state.current_target->host, "github.com");
    // Not a browser at all: the report is not looked at.
    step(window_of("code.exe", "report", 0x24));
    EXPECT_EQ(state.current_target->host, std::nullopt);
}

// A tick with no foreground window keeps the current target and status and still counts focus.
TEST_F(Tick, SamplesWithoutTargetKeepTheCurrentOne) {
    start();
    tick(editor);
    const auto before = state.current_target;
    ASSERT_TRUE(before);
    EXPECT_EQ(step(std::nullopt), (SurfaceActions{action::Time{3, 0}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::on_task);
    step(window_of("harnwick.exe", "Harnwick", 0x99, platform.current_process_id()));
    EXPECT_EQ(state.current_target, before);
    // The program's own window does not replace the target and is not added to recent apps.
    EXPECT_EQ(state.recent_apps, (std::vector<std::string>{"code.exe"}));
    step(explorer);
    step(news);
    step(editor);
    // Explorer is not listed, chrome.exe is added once and code.exe is not repeated, so
    // recent_apps keeps first appearances in order.
    EXPECT_EQ(state.recent_apps, (std::vector<std::string>{"code.exe", "chrome.exe"}));
}

// How idle time and media playback decide between present and away, and how the program's own
// window affects an away or drifting user.
TEST_F(Tick, AwayWithAndWithoutMedia) {
    start();
    tick(news);
    step(news, 30);  // a drift nudge is up
    ASSERT_TRUE(state.tracking.shown_banner);
    platform.set_media_playing(true);
    step(news, 3, 500);
    EXPECT_EQ(state.tracking.status, FocusStatus::drifting);  // media keeps the user present
    platform.set_media_playing(false);
    // Going away ends the drift run, hides its nudge and returns no Time action.
    EXPECT_EQ(step(news, 3, 500), (SurfaceActions{action::HideNudge{}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::away);
    EXPECT_FALSE(state.tracking.drift_since);
    // A media query that fails leaves the user away, the same as no media.
    platform.set_media_playing(std::unexpected(PlatformError{"no media service"}));
    EXPECT_EQ(step(editor, 3, 500), SurfaceActions{});
    EXPECT_EQ(state.tracking.status, FocusStatus::away);
    // With the setting off, media is not even asked about.
    state.settings.count_media_active = false;
    platform.set_media_playing(true);
    platform.clear_calls();
    step(editor, 3, 500);
    EXPECT_EQ(state.tracking.status, FocusStatus::away);
    EXPECT_EQ(platform.count_calls("media"), 0u);
    // Below the threshold media is not asked about either.
    state.settings.count_media_active = true;
    platform.set_media_playing(false);
    platform.clear_calls();
    // At 119 s idle the media question is not asked and the user stays on task.
    step(editor, 3, 119);
    EXPECT_EQ(platform.count_calls("media"), 0u);
    EXPECT_EQ(state.tracking.status, FocusStatus::on_task);
    // Our own window brings an away user back and counts focus.
    step(editor, 3, 500);
    step(window_of("harnwick.exe", "Harnwick", 0x99, platform.current_process_id()), 3);
    EXPECT_EQ(state.tracking.status, FocusStatus::on_task);
    // ... but keeps a drifting one drifting, still counting focus.
    step(news);
    EXPECT_EQ(step(window_of("harnwick.exe", "Harnwick", 0x99, platform.current_process_id())),
              (SurfaceActions{action::Time{3, 0}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::drifting);
}

// Cycle{1, 1, 2} appears to be 1-minute focus, 1-minute break, 2 rounds, going by the times below:
// the break runs from 60 to 120 s and the session ends at 180 s.
TEST_F(Tick, BreaksHideTheOverlayAndShowTheirBanners) {
    start(std::nullopt, Cycle{1, 1, 2});
    const std::int64_t t0 = now_secs();
    tick(social);
    ASSERT_TRUE(state.tracking.block_shown);
    clock.set(t0 + 60);
    EXPECT_EQ(tick(social),
              (SurfaceActions{action::HideBlock{}, action::Nudge{Banner::break_start, t0 + 120}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::break_);
    // The break banner carries the break's end (t0 + 120) and its own hide time, 12 s after it
    // appeared.
    EXPECT_EQ(state.tracking.shown_banner, (ShownBanner{Banner::break_start, t0 + 120, t0 + 72}));
    clock.set(t0 + 69);
    EXPECT_EQ(tick(social), SurfaceActions{});
    clock.set(t0 + 72);
    EXPECT_EQ(tick(social), SurfaceActions{action::HideNudge{}});
    clock.set(t0 + 120);
    EXPECT_EQ(tick(editor),
              (SurfaceActions{action::Nudge{Banner::break_end, 0}, action::Time{10, 0}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::on_task);
    EXPECT_EQ(state.tracking.in_break, InBreak::no);
    // The last round has no break; the session ends at its end.
    clock.set(t0 + 180);
    const auto actions = tick(editor);
    EXPECT_EQ(count_of<action::SessionOver>(actions), 1u);
    EXPECT_FALSE(state.session);
    EXPECT_EQ(stored_totals(), (DayTotals{10, 0}));
}

// A session whose first tick already falls in a break shows the break banner at once, with the
// break's end 59 s ahead.
TEST_F(Tick, FirstTickInsideABreakShowsItsBanner) {
    start(std::nullopt, Cycle{1, 1, std::nullopt});
    clock.advance(61);
    EXPECT_EQ(tick(editor), (SurfaceActions{action::Nudge{Banner::break_start, now_secs() + 59}}));
}

// A one-minute session reaches its end on the tick 60 s later. Because the first tick counts
// nothing, no seconds are stored.
TEST_F(Tick, TimeUpEndsTheSession) {
    start(1);
    tick(news);
    clock.advance(60);
    const auto actions = tick(news);
    EXPECT_EQ(actions,
              (SurfaceActions{action::HideNudge{}, action::HideBlock{}, action::SessionOver{},
                              action::HideNudge{}, action::HideBlock{}}));
    EXPECT_FALSE(state.session);
    EXPECT_FALSE(state.tracking.status);
    EXPECT_EQ(state.wrap_secs, 0);
    EXPECT_EQ(stored_totals(), (DayTotals{0, 0}));
    // The next tick has nothing to publish.
    clock.advance(3);
    const auto next = run_poll_tick(state, platform);
    EXPECT_TRUE(next.actions.empty());
    EXPECT_FALSE(next.publish);
}

// During the guide no window is sampled. A drifting window still counts as focus, and the guide
// steps set the status themselves: on_task for nudge, break_ for break.
TEST_F(Tick, GuideSteps) {
    start();
    state.settings.guide = Guide::nudge;
    EXPECT_EQ(tick(news), (SurfaceActions{action::Nudge{Banner::guide_nudge, 0}}));
    EXPECT_EQ(step(news), (SurfaceActions{action::Time{3, 0}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::on_task);
    EXPECT_FALSE(state.tracking.shown_banner);
    state.settings.guide = Guide::break_;
    state.guide_banner_shown = false;
    // Clearing guide_banner_shown lets the next step's banner appear.
    EXPECT_EQ(step(news), (SurfaceActions{action::Nudge{Banner::guide_break, 0}}));
    EXPECT_EQ(state.tracking.status, FocusStatus::break_);
    EXPECT_EQ(step(news), SurfaceActions{});
    // Nothing is sampled during the guide.
    EXPECT_EQ(platform.count_calls("sample"), 0u);
    EXPECT_EQ(stored_totals(), (DayTotals{3, 0}));
}

// Ending the session during the guide clears both the guide setting and its banner flag, after
// that tick's guide banner.
TEST_F(Tick, TimeUpDuringTheGuide) {
    start(1);
    state.settings.guide = Guide::nudge;
    clock.advance(60);
    const auto actions = tick(editor);
    EXPECT_EQ(actions, (SurfaceActions{action::Nudge{Banner::guide_nudge, 0}, action::HideNudge{},
                                       action::HideBlock{}, action::SessionOver{},
                                       action::HideNudge{}, action::HideBlock{}}));
    EXPECT_FALSE(state.session);
    EXPECT_FALSE(state.settings.guide);
    EXPECT_FALSE(state.guide_banner_shown);
}

}  // namespace
}  // namespace harnwick
