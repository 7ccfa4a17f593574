/*
 * Tests the pure rules the poll tick relies on and the round structure of the poll loop. tick_gap,
 * idle_threshold and the nudge delays are clamps checked at their edges. browser_window_matches
 * and tab_title_matches decide whether a foreground window belongs to a named browser and tab, and
 * remember_recent_app keeps a bounded most-recent list. PollLoop is driven round by round through
 * hooks that append letters to a log, so the order of sleep, surface sync, tick and checkpoint can
 * be read off one string. The schedule cases call schedule_window_day with the current local
 * moment and the moment one window length earlier, covering midnight crossings and a day whose
 * clock skips an hour.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/poll/poll_loop.h"
#include "app/poll/poll_rules.h"
#include "app/poll/scheduled_start.h"
#include "tests/support/local_time.h"

namespace harnwick {
namespace {

TEST(PollRules, GapAndAccountedSeconds) {
    // With no previous tick there is nothing to account, so both values are 0.
    EXPECT_EQ(tick_gap(std::nullopt, 1000).dt, 0);
    EXPECT_EQ(tick_gap(std::nullopt, 1000).gap, 0);
    // These cases show dt following the gap for a normal 3 s tick, held at 10 for a 600 s gap and
    // at 0 for a backward one, while gap keeps the raw difference.
    EXPECT_EQ(tick_gap(997, 1000).dt, 3);
    EXPECT_EQ(tick_gap(400, 1000).gap, 600);
    EXPECT_EQ(tick_gap(400, 1000).dt, 10);
    EXPECT_EQ(tick_gap(1005, 1000).gap, -5);  // clock set back
    EXPECT_EQ(tick_gap(1005, 1000).dt, 0);
    // The raw difference saturates at the int64 limits instead of overflowing.
    EXPECT_EQ(tick_gap(INT64_MIN, INT64_MAX).gap, INT64_MAX);
    EXPECT_EQ(tick_gap(INT64_MAX, INT64_MIN).gap, INT64_MIN);
}

TEST(PollRules, DelaysAndThresholdClamps) {
    // The idle threshold has a floor of 30 and no ceiling; first_nudge_delay has a floor of 10;
    // the repeat delay steps 90, 90, 180, then 300 for any count of 3 or more.
    EXPECT_EQ(idle_threshold(10), 30u);
    EXPECT_EQ(idle_threshold(0), 30u);
    EXPECT_EQ(idle_threshold(120), 120u);
    EXPECT_EQ(idle_threshold(UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(first_nudge_delay(5), 10);
    EXPECT_EQ(first_nudge_delay(-30), 10);
    EXPECT_EQ(first_nudge_delay(30), 30);
    EXPECT_EQ(repeat_nudge_delay(0), 90);
    EXPECT_EQ(repeat_nudge_delay(1), 90);
    EXPECT_EQ(repeat_nudge_delay(2), 180);
    EXPECT_EQ(repeat_nudge_delay(3), 300);
    EXPECT_EQ(repeat_nudge_delay(40), 300);
}

TEST(PollRules, BrowserTableIsExact) {
    // Matching goes by a lowercase family name and a table of executable names, so one family can
    // cover several executables; a capitalized family, an unknown family or empty names match
    // nothing.
    EXPECT_TRUE(browser_window_matches("chrome", "chrome.exe"));
    EXPECT_TRUE(browser_window_matches("opera", "opera_gx.exe"));
    EXPECT_TRUE(browser_window_matches("firefox", "zen.exe"));
    EXPECT_TRUE(browser_window_matches("edge", "msedge.exe"));
    EXPECT_FALSE(browser_window_matches("edge", "chrome.exe"));
    EXPECT_FALSE(browser_window_matches("Chrome", "chrome.exe"));
    EXPECT_FALSE(browser_window_matches("safari", "safari.exe"));
    EXPECT_FALSE(browser_window_matches("arc", ""));
    EXPECT_FALSE(browser_window_matches("", ""));
}

TEST(PollRules, TabTitlePrefix) {
    // Case is ignored ("Inbox" matches "inbox (3)..."), and a pattern that is empty or only spaces
    // matches any title.
    EXPECT_TRUE(tab_title_matches("Inbox", "inbox (3) - Mail - Google Chrome"));
    EXPECT_TRUE(tab_title_matches("   ", "anything"));
    EXPECT_TRUE(tab_title_matches("", ""));
    EXPECT_FALSE(tab_title_matches("Docs", "Inbox - Google Chrome"));
    // Only the first 40 characters count: the browser may cut the rest.
    const std::string forty(40, 'a');
    // The 44-character pattern is cut to its first 40 'a's, which prefix the title; a 39-character
    // title is too short to hold those 40.
    EXPECT_TRUE(tab_title_matches(forty + "bbbb", forty + " - Chrome"));
    EXPECT_FALSE(tab_title_matches(forty + "bbbb", std::string(39, 'a')));
    // Characters, not bytes: 40 two-byte letters are one prefix.
    std::string umlauts;
    for (int i = 0; i < 41; ++i) umlauts += "\xC3\x84";  // Ä
    std::string lower;
    for (int i = 0; i < 40; ++i) lower += "\xC3\xA4";  // ä
    // 41 two-byte uppercase letters are cut to 40 characters (80 bytes) and still match their
    // lowercase forms, so case folding reaches beyond ASCII. In the next case, 39 spaces plus
    // "xyz" are cut to 40 characters and trimmed, which leaves "x".
    EXPECT_TRUE(tab_title_matches(umlauts, lower + " - Firefox"));
    // The prefix is trimmed after it is cut.
    EXPECT_TRUE(tab_title_matches(std::string(39, ' ') + "xyz", "x"));
}

TEST(PollRules, RecentApps) {
    const std::vector<std::string> neutral{"explorer.exe"};
    std::vector<std::string> recent;
    // An empty name and a neutral app are never recorded.
    remember_recent_app(recent, "", neutral);
    remember_recent_app(recent, "explorer.exe", neutral);
    EXPECT_TRUE(recent.empty());
    // Thirteen distinct apps go into a list that holds twelve: the newest sits at the front, so
    // app0 falls off the end.
    for (int i = 0; i < 13; ++i)
        remember_recent_app(recent, "app" + std::to_string(i) + ".exe", neutral);
    ASSERT_EQ(recent.size(), 12u);
    EXPECT_EQ(recent.front(), "app12.exe");
    EXPECT_EQ(recent.back(), "app1.exe");  // the oldest was pushed out
    // Re-adding an app that is already present moves it to the front without a duplicate and
    // without growing the list; re-adding the front entry changes nothing.
    remember_recent_app(recent, "app5.exe", neutral);
    EXPECT_EQ(recent.front(), "app5.exe");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "app5.exe"), 1);
    EXPECT_EQ(recent.size(), 12u);
    const auto before = recent;
    remember_recent_app(recent, "app5.exe", neutral);
    EXPECT_EQ(recent, before);
}

TEST(PollLoop, SurfacesJobEveryFourthRoundBeforeTheTick) {
    std::string log;
    PollLoopHooks hooks;
    hooks.period = std::chrono::milliseconds{3000};
    hooks.init_thread = [&] { log += "I"; };
    hooks.sleep = [&](std::chrono::milliseconds d) { log += d.count() == 3000 ? "s" : "?"; };
    hooks.post_sync_surfaces = [&] { log += "P"; };
    hooks.tick = [&] { log += "t"; };
    PollLoop loop(std::move(hooks));
    // start() runs init_thread once. Each round then sleeps for the period, posts the surface sync
    // on every fourth round, and ticks, which gives "st" three times and then "sPt".
    loop.start();
    for (int i = 0; i < 8; ++i) loop.run_round();
    EXPECT_EQ(log, "IstststsPtstststsPt");
    EXPECT_EQ(loop.rounds(), 8u);
}

TEST(PollLoop, LogCheckpointEveryTwentiethRoundAfterTheTick) {
    std::string log;
    PollLoopHooks hooks;
    // No period or init hook is set and start() is never called, so no "I" appears. The checkpoint
    // comes after the tick of rounds 20 and 40, and the unset surface hook leaves no mark.
    hooks.sleep = [](std::chrono::milliseconds) {};
    hooks.tick = [&] { log += "t"; };
    hooks.checkpoint = [&] { log += "C"; };
    PollLoop loop(std::move(hooks));
    for (int i = 0; i < 40; ++i) loop.run_round();
    EXPECT_EQ(log, std::string(20, 't') + "C" + std::string(20, 't') + "C");
}

LocalMoment at(int y, unsigned m, unsigned d, unsigned hh, unsigned mm) {
    // minute_of_day counts minutes from midnight: 9:14 is 554.
    return {LocalDate{y, m, d}, hh * 60 + mm};
}

// The local clock a start window's length before `now` on a day that keeps
// its hours.
LocalMoment window_before(const LocalMoment& now) {
    // Working in whole minutes since the day-count epoch lets the subtraction cross midnight, a
    // month or a year: 2027-01-01 00:01 lands on 2026-12-31.
    const std::int64_t minutes =
        days_from_civil(now.date) * 1440 + now.minute_of_day - k_schedule_window_mins;
    return {civil_from_days(minutes / 1440), static_cast<std::uint32_t>(minutes % 1440)};
}

TEST(ScheduleWindow, Cases) {
    // 2026-12-14 is a Monday.
    const std::vector<std::uint8_t> weekdays{0, 1, 2, 3, 4};
    struct Case {
        std::uint16_t start;
        LocalMoment now;
        std::optional<std::string> day;
    };
    // start is in minutes after midnight. 540 is 09:00, open through 09:14. 1430 is 23:50, running
    // to 00:04 the next day and credited to the day it started. 1439 is 23:59, open through 00:13.
    const Case cases[] = {
        {540, at(2026, 12, 14, 9, 0), "2026-12-14"},
        {540, at(2026, 12, 14, 9, 14), "2026-12-14"},
        {540, at(2026, 12, 14, 9, 15), std::nullopt},
        {540, at(2026, 12, 14, 8, 59), std::nullopt},
        {540, at(2026, 12, 19, 9, 5), std::nullopt},  // Saturday
        // 23:50: today before midnight, yesterday after it, nothing at 00:05.
        {1430, at(2026, 12, 15, 23, 55), "2026-12-15"},
        {1430, at(2026, 12, 16, 0, 3), "2026-12-15"},
        {1430, at(2026, 12, 16, 0, 5), std::nullopt},
        // Saturday 00:03 belongs to Friday evening's window.
        {1430, at(2026, 12, 19, 0, 3), "2026-12-18"},
        // Monday 00:03 belongs to Sunday, which is not scheduled.
        {1430, at(2026, 12, 14, 0, 3), std::nullopt},
        // Across a month and a year boundary.
        {1430, at(2027, 1, 1, 0, 1), "2026-12-31"},
        // 23:45 runs 23:45 to 23:59 on its own day only.
        {1425, at(2026, 12, 15, 23, 59), "2026-12-15"},
        {1425, at(2026, 12, 16, 0, 0), std::nullopt},
        {1439, at(2026, 12, 16, 0, 13), "2026-12-15"},
        {1439, at(2026, 12, 16, 0, 14), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schedule_window_day(Schedule{true, weekdays, c.start, 50}, c.now,
                                      window_before(c.now)),
                  c.day)
            << c.start << " at " << format_date(c.now.date) << " minute " << c.now.minute_of_day;
    }
    // A disabled schedule, or one with no weekdays, never opens a window, even at its exact start
    // minute.
    const LocalMoment nine = at(2026, 12, 14, 9, 0);
    EXPECT_EQ(schedule_window_day(Schedule{false, weekdays, 540, 50}, nine, window_before(nine)),
              std::nullopt);
    EXPECT_EQ(schedule_window_day(Schedule{true, {}, 540, 50}, nine, window_before(nine)),
              std::nullopt);
    const LocalMoment sunday = at(2026, 12, 20, 9, 0);
    EXPECT_EQ(schedule_window_day(Schedule{true, {6}, 540, 50}, sunday, window_before(sunday)),
              "2026-12-20");
}

TEST(ScheduleWindow, AStartTheClockSkipsOpensAtTheFirstMinuteAfterTheSkip) {
    // Sunday 2027-03-28 in central Europe: 01:59 is followed by 03:00.
    struct Case {
        std::uint16_t start;
        LocalMoment now;
        LocalMoment before;  // a window's length earlier
        std::optional<std::string> day;
    };
    // before is given by hand because the skipped hour breaks window_before's arithmetic. 150 is
    // 02:30, inside the skip, so the window opens at 03:00 and closes at 03:15. 115 is 01:55: five
    // real minutes before the skip plus ten after it, open through 03:09.
    const Case cases[] = {
        {150, at(2027, 3, 28, 3, 0), at(2027, 3, 28, 1, 45), "2027-03-28"},
        {150, at(2027, 3, 28, 3, 14), at(2027, 3, 28, 1, 59), "2027-03-28"},
        {150, at(2027, 3, 28, 3, 15), at(2027, 3, 28, 3, 0), std::nullopt},
        {150, at(2027, 3, 28, 1, 59), at(2027, 3, 28, 1, 44), std::nullopt},
        // A start just before the skip keeps its quarter hour of real time.
        {115, at(2027, 3, 28, 3, 9), at(2027, 3, 28, 1, 54), "2027-03-28"},
        {115, at(2027, 3, 28, 3, 10), at(2027, 3, 28, 1, 55), std::nullopt},
        // A skip from midnight to 01:00 belongs to the day after it.
        {10, at(2027, 3, 28, 1, 0), at(2027, 3, 27, 23, 45), "2027-03-28"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schedule_window_day(Schedule{true, {6}, c.start, 50}, c.now, c.before), c.day)
            << c.start << " at minute " << c.now.minute_of_day;
    }
}

TEST(ScheduleWindow, MinutesAndLocalClock) {
    // The cases show scheduled_minutes clamping to the range 1 to 720.
    EXPECT_EQ(scheduled_minutes(0), 1);
    EXPECT_EQ(scheduled_minutes(1), 1);
    EXPECT_EQ(scheduled_minutes(720), 720);
    EXPECT_EQ(scheduled_minutes(900), 720);
    // Seconds are dropped: 23:55:59 gives minute 23*60+55 = 1435.
    const auto moment = local_moment(testing::local_time(2026, 12, 15, 23, 55, 59));
    ASSERT_TRUE(moment);
    EXPECT_EQ(format_date(moment->date), "2026-12-15");
    EXPECT_EQ(moment->minute_of_day, 23u * 60 + 55);
}

}  // namespace
}  // namespace harnwick
