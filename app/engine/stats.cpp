/*
 * Turns per-day focus totals into the progress figures. get_stats reads every stored day total,
 * adds the seconds still waiting to be stored, and picks today's local date. compute_stats then
 * builds a DayMap from those rows and lays out the seven week rows ending today. It also counts
 * the current streak backwards from today or yesterday and finds the longest run of consecutive
 * days that met the goal. stats_json writes the result as JSON.
 */
#include "app/engine/stats.h"

#include <algorithm>
#include <limits>

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/engine/app_state.h"

namespace harnwick {
namespace {

std::int64_t focus_on(const DayMap& days, const LocalDate& date) {
    const auto it = days.find(date);
    return it == days.end() ? 0 : it->second;
}

std::uint32_t to_u32(std::int64_t count) {
    // Counts at or above the largest 32-bit value are clamped to it; anything smaller is cast
    // unchanged.
    return count >= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(count);
}

}  // namespace

DayMap build_day_map(const std::vector<DayFocus>& rows) {
    DayMap out;
    for (const auto& row : rows) {
        // A day text that does not parse drops the row. A later row for the same date overwrites
        // an earlier one.
        if (const auto date = parse_date(row.day)) out[*date] = row.focus_secs;
    }
    return out;
}

WeekRow week_row(const DayMap& days, const LocalDate& date, std::int64_t goal_secs) {
    const std::int64_t focus = focus_on(days, date);
    return WeekRow{format_date(date), std::string(weekday_label(date)), focus, focus >= goal_secs};
}

std::vector<WeekRow> build_week_rows(const DayMap& days, const LocalDate& today,
                                     std::int64_t goal_secs) {
    std::vector<WeekRow> out;
    // Counting back from 6 to 0 puts the oldest day first and today last, seven rows in all.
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

Stats compute_stats(const std::vector<DayFocus>& rows, const LocalDate& today,
                    std::int64_t daily_goal_mins) {
    Stats out;
    // The goal never falls below 60 seconds, so a goal of 0 or fewer minutes still needs a minute
    // of focus. For example, 25 minutes gives 1500.
    out.goal_secs = std::max<std::int64_t>(saturating_mul(daily_goal_mins, 60), 60);

    const DayMap days = build_day_map(rows);
    out.week = build_week_rows(days, today, out.goal_secs);
    for (const auto& row : out.week) out.week_secs = saturating_add(out.week_secs, row.focus_secs);
    out.today_secs = focus_on(days, today);
    out.goal_met_today = out.today_secs >= out.goal_secs;

    // Today only joins the streak once it meets the goal; until then the run
    // that ended yesterday still counts.
    std::int64_t streak = 0;
    // The loop ends at the first day below the goal. A date missing from the map reads as 0, which
    // is always under the 60-second floor. For example, with today unmet and only the two days
    // before it met, the streak is 2.
    for (LocalDate day = out.goal_met_today ? today : add_days(today, -1);
         focus_on(days, day) >= out.goal_secs; day = add_days(day, -1)) {
        ++streak;
    }

    std::int64_t best = 0;
    std::int64_t run = 0;
    std::int64_t previous = 0;
    for (const auto& date : collect_met_days(days, out.goal_secs)) {
        const std::int64_t serial = days_from_civil(date);
        // A run grows only when this date's day number is exactly one past the last one. Day
        // numbers 100, 101 and 103 give runs 1, 2 and 1, so best is 2.
        run = (run > 0 && serial == previous + 1) ? run + 1 : 1;
        previous = serial;
        best = std::max(best, run);
    }
    out.streak = to_u32(streak);
    // Taking the maximum keeps best_streak from ever showing less than streak.
    out.best_streak = to_u32(std::max(best, streak));
    return out;
}

Stats get_stats(AppState& state) {
    std::vector<DayFocus> rows;
    if (auto stored = read_all_totals(state.db)) {
        rows = std::move(*stored);
    } else {
        // On a store error, rows stay empty, so only the unsaved seconds count.
        log_line("read totals", stored.error().text());
    }
    // Seconds the store could not take yet count for their days all the same.
    for (const UnsavedTime::Day& unsaved : state.unsaved_time.days) {
        // Unsaved days are matched to rows by their exact day text. A day with no row gets a new
        // row starting at 0.
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const DayFocus& r) { return r.day == unsaved.day; });
        if (row == rows.end()) row = rows.insert(rows.end(), DayFocus{unsaved.day, 0});
        row->focus_secs = saturating_add(row->focus_secs, unsaved.focus_secs);
    }
    const std::int64_t now = now_secs();
    // A clock beyond what the C library can show still has a calendar day.
    const LocalDate today =
        local_date(now).value_or(civil_from_days(now / 86400 - (now % 86400 < 0 ? 1 : 0)));
    return compute_stats(rows, today, state.settings.daily_goal_mins);
}

std::string stats_json(const Stats& stats) {
    // Only dates, labels and numbers: nothing that can fail to write.
    auto text = write_record(stats);
    // If writing fails, the reply is the text "null".
    return text ? std::move(*text) : std::string("null");
}

}  // namespace harnwick
