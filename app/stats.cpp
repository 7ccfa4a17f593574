/*
 * Works out the focus statistics for a daily goal from per-day focus totals. The rows become a map
 * from date to seconds. From that map, compute_stats takes the last seven days, today's total, the
 * current streak and the best streak, all measured against one goal in seconds. serialize_stats
 * then writes the result as JSON with its keys in a fixed order.
 */
#include "app/stats.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

namespace harnwick {
namespace {

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

// Clamps instead of wrapping: an overflowing sum with a positive b can only pass the maximum, and
// one with a negative b can only pass the minimum.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? i64_max : i64_min;
    return out;
}

// A date without a row counts as zero seconds.
std::int64_t focus_on(const DayMap& days, const LocalDate& date) {
    const auto it = days.find(date);
    return it == days.end() ? 0 : it->second;
}

// Counts at or above the 32-bit maximum become that maximum.
std::uint32_t to_u32(std::int64_t count) {
    return count >= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(count);
}

}  // namespace

// Rows whose day does not parse are dropped; of two rows for one date, the later one wins.
DayMap build_day_map(const std::vector<DayTotal>& rows) {
    DayMap out;
    for (const auto& row : rows) {
        if (const auto date = parse_date(row.day)) out[*date] = row.focus_secs;
    }
    return out;
}

WeekRow week_row(const DayMap& days, const LocalDate& date, std::int64_t goal_secs) {
    const std::int64_t focus = focus_on(days, date);
    return WeekRow{format_date(date), std::string(weekday_label(date)), focus, focus >= goal_secs};
}

// Produces seven rows, oldest first and today last, as back runs from 6 down to 0.
std::vector<WeekRow> build_week_rows(const DayMap& days, const LocalDate& today,
                                     std::int64_t goal_secs) {
    std::vector<WeekRow> out;
    for (std::int64_t back = 6; back >= 0; --back) {
        out.push_back(week_row(days, add_days(today, -back), goal_secs));
    }
    return out;
}

std::vector<LocalDate> collect_met_days(const DayMap& days, std::int64_t goal_secs) {
    std::vector<LocalDate> out;
    for (const auto& [date, focus] : days) {
        if (focus >= goal_secs) out.push_back(date);
    }
    std::sort(out.begin(), out.end());  // the map is ordered already; keep it explicit
    return out;
}

Stats compute_stats(const std::vector<DayTotal>& rows, const LocalDate& today,
                    std::int64_t daily_goal_mins) {
    Stats out;
    std::int64_t goal = 0;
    // Minutes become seconds, saturating on overflow, and the result is raised to at least 60. So
    // a goal of 0 or less means one minute, and a day without focus is never met.
    if (__builtin_mul_overflow(daily_goal_mins, std::int64_t{60}, &goal)) {
        goal = daily_goal_mins > 0 ? i64_max : i64_min;
    }
    out.goal_secs = std::max<std::int64_t>(goal, 60);

    const DayMap days = build_day_map(rows);
    out.week = build_week_rows(days, today, out.goal_secs);
    for (const auto& row : out.week) out.week_secs = sat_add(out.week_secs, row.focus_secs);
    out.today_secs = focus_on(days, today);
    out.goal_met_today = out.today_secs >= out.goal_secs;

    // Today only joins the streak once it meets the goal; until then the run
    // that ended yesterday still counts.
    std::int64_t streak = 0;
    // Example: goal 1800, today 600, yesterday and the day before 2000 each, three days ago
    // absent. Today is not met, so counting starts at yesterday and stops three days ago, giving
    // 2. Because the goal is at least 60, a missing day always ends the walk.
    for (LocalDate day = out.goal_met_today ? today : add_days(today, -1);
         focus_on(days, day) >= out.goal_secs; day = add_days(day, -1)) {
        ++streak;
    }

    std::int64_t best = 0;
    std::int64_t run = 0;
    std::int64_t previous = 0;
    // A run grows only when a met day's serial is one past the previous met day's; a gap restarts
    // it at 1. For example, serials 10, 11 and 13 give runs 1, 2 and 1, so the best is 2.
    for (const auto& date : collect_met_days(days, out.goal_secs)) {
        const std::int64_t serial = days_from_civil(date);
        run = (run > 0 && serial == previous + 1) ? run + 1 : 1;
        previous = serial;
        best = std::max(best, run);
    }
    out.streak = to_u32(streak);
    out.best_streak = to_u32(std::max(best, streak));
    return out;
}

nlohmann::ordered_json serialize_stats(const Stats& stats) {
    nlohmann::ordered_json week = nlohmann::ordered_json::array();
    for (const auto& row : stats.week) {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["day"] = row.day;
        item["label"] = row.label;
        item["focus_secs"] = row.focus_secs;
        item["met"] = row.met;
        week.push_back(std::move(item));
    }
    // ordered_json keeps keys in insertion order, so the output lists them in the order they are
    // set here.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["week"] = std::move(week);
    out["week_secs"] = stats.week_secs;
    out["goal_secs"] = stats.goal_secs;
    out["today_secs"] = stats.today_secs;
    out["goal_met_today"] = stats.goal_met_today;
    out["streak"] = stats.streak;
    out["best_streak"] = stats.best_streak;
    return out;
}

}  // namespace harnwick
