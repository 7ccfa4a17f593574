/*
 * Tests compute_stats over per-day focus rows. It covers the seven-day week that ends today, the
 * daily goal in seconds with a one-minute floor, the current and best streaks of days meeting the
 * goal, how bad day texts and repeated days are handled, and the order of JSON members. A store
 * fixture then checks that get_stats reads the totals table under today's local date.
 */
#include <gtest/gtest.h>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/engine/stats.h"
#include "tests/engine/engine_store_fixture.h"
#include "tests/support/local_time.h"

namespace harnwick {
namespace {

using testing::ScopedTimeZone;

constexpr LocalDate march(unsigned day) { return LocalDate{2026, 3, day}; }

// Gives every listed March 2026 day the same focus seconds, with day text from format_date.
std::vector<DayFocus> met_on(std::initializer_list<unsigned> days, std::int64_t secs) {
    std::vector<DayFocus> rows;
    for (unsigned d : days) rows.push_back({format_date(march(d)), secs});
    return rows;
}

TEST(EngineStats, EmptyTableGivesSevenZeroDays) {
    // A goal of 90 minutes is 5400 s. The week runs from 03-03 to today, 03-09, with seven zero
    // days.
    const Stats stats = compute_stats({}, march(9), 90);
    ASSERT_EQ(stats.week.size(), 7u);
    EXPECT_EQ(stats.week.front(), (WeekRow{"2026-03-03", "Tue", 0, false}));
    EXPECT_EQ(stats.week.back(), (WeekRow{"2026-03-09", "Mon", 0, false}));
    EXPECT_EQ(stats.week_secs, 0);
    EXPECT_EQ(stats.goal_secs, 5400);
    EXPECT_EQ(stats.today_secs, 0);
    EXPECT_FALSE(stats.goal_met_today);
    EXPECT_EQ(stats.streak, 0u);
    EXPECT_EQ(stats.best_streak, 0u);
}

TEST(EngineStats, GoalNeverBelowOneMinute) {
    for (std::int64_t mins : {0LL, -5LL, 1LL})
        EXPECT_EQ(compute_stats({}, march(9), mins).goal_secs, 60);
    // Even the smallest int64 lands on the 60-second floor, not on a wrapped value.
    EXPECT_EQ(compute_stats({}, march(9), std::numeric_limits<std::int64_t>::min()).goal_secs, 60);
    EXPECT_EQ(compute_stats({}, march(9), 2).goal_secs, 120);
}

TEST(EngineStats, TodayJoinsTheStreakOnlyOnceMet) {
    // With a goal of 10 minutes (600 s), the 7th and 8th meet it.
    auto rows = met_on({7, 8}, 600);
    rows.push_back({"2026-03-09", 599});
    Stats stats = compute_stats(rows, march(9), 10);
    // 599 s falls short. Today does not break the streak from the two days before, but it is not
    // counted in it either.
    EXPECT_EQ(stats.streak, 2u);
    EXPECT_FALSE(stats.goal_met_today);
    EXPECT_EQ(stats.today_secs, 599);
    rows.back().focus_secs = 600;
    stats = compute_stats(rows, march(9), 10);
    EXPECT_EQ(stats.streak, 3u);
    EXPECT_TRUE(stats.goal_met_today);
    EXPECT_EQ(stats.best_streak, 3u);
}

TEST(EngineStats, StreaksAcrossGaps) {
    // Days 1 to 3 and day 10 meet a goal of 3600 s.
    const auto rows = met_on({1, 2, 3, 10}, 3600);
    struct Case {
        unsigned today;
        std::uint32_t streak;
    };
    // On the 11th, yesterday was met, so the streak is 1. On the 12th, the 11th was missed, so it
    // is 0. The best stays 3, from the 1st to the 3rd.
    for (const Case c : {Case{11, 1}, Case{12, 0}, Case{20, 0}}) {
        const Stats stats = compute_stats(rows, march(c.today), 60);
        EXPECT_EQ(stats.streak, c.streak) << c.today;
        EXPECT_EQ(stats.best_streak, 3u) << c.today;
    }
}

TEST(EngineStats, WeekCrossesMonthAndDaylightSavingWithSevenDates) {
    // Daylight saving starts in much of Europe on 2026-03-29 and ends on 10-25;
    // the week is made of calendar dates, so it never repeats or skips one.
    const Stats stats =
        compute_stats({{"2026-3-31", 120}, {"2026-04-01", 60}}, LocalDate{2026, 4, 2}, 1);
    std::vector<std::string> days;
    for (const auto& row : stats.week) days.push_back(row.day);
    EXPECT_EQ(days,
              (std::vector<std::string>{"2026-03-27", "2026-03-28", "2026-03-29", "2026-03-30",
                                        "2026-03-31", "2026-04-01", "2026-04-02"}));
    // Index 4 is 03-31. The week holds 120 + 60 = 180 s, and the streak of 2 covers 03-31 and
    // 04-01 while today is still unmet.
    EXPECT_EQ(stats.week[4].focus_secs, 120);
    EXPECT_EQ(stats.week_secs, 180);
    EXPECT_EQ(stats.streak, 2u);
}

TEST(EngineStats, BadDayTextsAreIgnoredAndLaterRowsWin) {
    // Text with trailing characters, a date that does not exist, and empty text are all skipped.
    // "2026-03-09" and "2026-3-09" name the same day.
    const std::vector<DayFocus> rows = {{"not a date", 99999}, {"2026-03-09x", 99999},
                                        {"2026-02-30", 99999}, {"2026-03-09", 10},
                                        {"2026-3-09", 7200},   {"", 99999}};
    const Stats stats = compute_stats(rows, march(9), 60);
    // The later row replaces the earlier one instead of adding to it: 7200, not 7210.
    EXPECT_EQ(stats.today_secs, 7200);
    EXPECT_EQ(stats.week_secs, 7200);
    EXPECT_EQ(stats.streak, 1u);
    EXPECT_EQ(stats.best_streak, 1u);
}

TEST(EngineStats, SerializesMembersInOrder) {
    const Stats stats = compute_stats(met_on({9}, 60), march(9), 1);
    const std::string text = stats_json(stats);
    EXPECT_TRUE(text.starts_with(
        R"({"week":[{"day":"2026-03-03","label":"Tue","focus_secs":0,"met":false},)"))
        << text;
    EXPECT_NE(text.find(R"({"day":"2026-03-09","label":"Mon","focus_secs":60,"met":true}])"),
              std::string::npos);
    EXPECT_NE(
        text.find(
            R"(],"week_secs":60,"goal_secs":60,"today_secs":60,"goal_met_today":true,"streak":1,"best_streak":1})"),
        std::string::npos);
}

class EngineStatsStore : public EngineStoreTest {};

TEST_F(EngineStatsStore, ReadsTheStoredDaysForTodaysLocalDate) {
    // The zone decides which date counts as today.
    ScopedTimeZone zone("Pacific/Auckland");
    // 2026-03-09 11:30 UTC is the evening of Tuesday the 10th in New Zealand.
    ManualClock clock(1'773'055'800);
    // A goal of 60 s, so every stored day in the window meets it.
    state.settings.daily_goal_mins = 1;
    // The window is 03-04 to 03-10, so 03-03 falls outside it. The week sums 60 + 120 + 60 = 240,
    // and the streak of 2 is the 9th and the 10th.
    exec(
        "INSERT INTO daily_totals (day, focus_secs, drift_secs) VALUES ('2026-03-10', 60, 0), "
        "('2026-03-09', 120, 5), ('2026-03-04', 60, 0), ('2026-03-03', 999, 0), ('garbage', 999, 0)");
    // Today comes from the manual clock above, read in the Auckland zone.
    const Stats stats = get_stats(state);
    EXPECT_EQ(stats.week.front().day, "2026-03-04");
    EXPECT_EQ(stats.week.back(), (WeekRow{"2026-03-10", "Tue", 60, true}));
    EXPECT_EQ(stats.week_secs, 240);
    EXPECT_EQ(stats.streak, 2u);
    EXPECT_EQ(stats.best_streak, 2u);

    exec("DROP TABLE daily_totals");
    ::testing::internal::CaptureStderr();
    const Stats empty = get_stats(state);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "harnwick: read totals: no such table: daily_totals\n");
    EXPECT_EQ(empty.week_secs, 0);
    // Even with no rows read, the week keeps its seven days.
    EXPECT_EQ(empty.week.size(), 7u);
}

}  // namespace
}  // namespace harnwick
