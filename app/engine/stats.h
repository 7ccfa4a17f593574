#pragma once
// Progress figures: the last seven days against the daily goal, today's
// figure, and the current and best streak of days that met the goal.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/base/clock.h"
#include "app/records/json_record.h"
#include "app/store/store.h"

namespace harnwick {

struct AppState;

struct WeekRow {
    std::string day;    // "%Y-%m-%d"
    std::string label;  // "Mon" to "Sun"
    std::int64_t focus_secs = 0;
    bool met = false;
    bool operator==(const WeekRow&) const = default;
};

struct Stats {
    std::vector<WeekRow> week;  // seven days, oldest first, today last
    std::int64_t week_secs = 0;
    std::int64_t goal_secs = 0;
    std::int64_t today_secs = 0;
    bool goal_met_today = false;
    std::uint32_t streak = 0;
    std::uint32_t best_streak = 0;
    bool operator==(const Stats&) const = default;
};

using DayMap = std::map<LocalDate, std::int64_t>;

// Rows whose day is no date are skipped; a later row for a date replaces an
// earlier one.
DayMap build_day_map(const std::vector<DayFocus>& rows);
WeekRow week_row(const DayMap& days, const LocalDate& date, std::int64_t goal_secs);
std::vector<WeekRow> build_week_rows(const DayMap& days, const LocalDate& today,
                                     std::int64_t goal_secs);
// The dates that met the goal, ascending.
std::vector<LocalDate> collect_met_days(const DayMap& days, std::int64_t goal_secs);

// The whole computation over plain rows, for the local date `today`.
Stats compute_stats(const std::vector<DayFocus>& rows, const LocalDate& today,
                    std::int64_t daily_goal_mins);

// Reads daily_totals through the state's store (caller holds the state lock),
// with the seconds still waiting to be stored; a store error is logged as
// "read totals" and counts as no rows.
Stats get_stats(AppState& state);

// The compact JSON text of the reply.
std::string stats_json(const Stats& stats);

template <>
struct RecordTraits<WeekRow> {
    static constexpr std::string_view name = "week row";
    static constexpr auto fields = std::tuple{
        field("day", &WeekRow::day),
        field("label", &WeekRow::label),
        field("focus_secs", &WeekRow::focus_secs),
        field("met", &WeekRow::met),
    };
    static WeekRow base() { return {}; }
};

template <>
struct RecordTraits<Stats> {
    static constexpr std::string_view name = "stats";
    static constexpr auto fields = std::tuple{
        field("week", &Stats::week),
        field("week_secs", &Stats::week_secs),
        field("goal_secs", &Stats::goal_secs),
        field("today_secs", &Stats::today_secs),
        field("goal_met_today", &Stats::goal_met_today),
        field("streak", &Stats::streak),
        field("best_streak", &Stats::best_streak),
    };
    static Stats base() { return {}; }
};

}  // namespace harnwick
