#include "app/poll/scheduled_start.h"

#include <algorithm>

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/base/unicode_text.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/store/store.h"

namespace harnwick {

namespace {

// Minutes of the local clock since 1970-01-01 00:00. Not time: the clock
// skips an hour in spring and repeats one in autumn.
std::int64_t clock_minutes(const LocalMoment& moment) {
    return days_from_civil(moment.date) * k_minutes_per_day + moment.minute_of_day;
}

}  // namespace

std::optional<std::string> schedule_window_day(const Schedule& schedule, const LocalMoment& now,
                                               const LocalMoment& window_before) {
    const auto& days = schedule.days;
    if (!schedule.enabled || days.empty()) return std::nullopt;
    const std::int64_t clock_now = clock_minutes(now);
    const std::int64_t clock_before = clock_minutes(window_before);
    // Today's window, or after midnight one that began the evening before.
    for (const std::int64_t back : {0, 1}) {
        const LocalDate day = add_days(now.date, -back);
        const std::int64_t start = days_from_civil(day) * k_minutes_per_day + schedule.start_minute;
        if (clock_now < start) continue;
        // The quarter hour from the start on the clock; where the clock
        // jumped forward past it (it still read less a window's length ago),
        // the quarter hour of real time from the jump on.
        const bool on_clock = clock_now < start + k_schedule_window_mins;
        const bool jumped_past = clock_before < start;
        if (!on_clock && !jumped_past) continue;
        const auto weekday = static_cast<std::uint8_t>(weekday_index(day));
        if (std::find(days.begin(), days.end(), weekday) == days.end()) continue;
        return format_date(day);
    }
    return std::nullopt;
}

std::int64_t scheduled_minutes(std::uint16_t length_mins) {
    return std::clamp<std::int64_t>(length_mins, 1, k_scheduled_max_mins);
}

SurfaceActions try_scheduled_start(AppState& state) {
    const Schedule& schedule = state.settings.schedule;
    if (!schedule.enabled || schedule.days.empty()) return {};
    // Not yet: the restart that ends the install would end the session too.
    // The window lasts, and the next tick (or the restarted program) tries again.
    if (state.installing_update) return {};
    const std::int64_t now = now_secs();
    const std::optional<LocalMoment> moment = local_moment(now);
    const std::optional<LocalMoment> before =
        local_moment(saturating_sub(now, std::int64_t{k_schedule_window_mins} * 60));
    if (!moment || !before) return {};
    const std::optional<std::string> day = schedule_window_day(schedule, *moment, *before);
    if (!day || state.schedule_fired == *day) return {};

    std::string task = k_scheduled_default_task;
    if (auto last = ok_or_log("last task", last_task(state.db));
        last && !trim_white_space(*last).empty()) {
        task = std::move(*last);  // as stored, not trimmed
    }
    const auto started = start_session_core(state, std::move(task),
                                            scheduled_minutes(schedule.length_mins), false, {},
                                            std::nullopt, std::nullopt);
    // A failed start is tried again on the next tick while the window lasts.
    if (!started) return {};
    state.schedule_fired = *day;
    log_err("schedule", set_setting(state.db, k_schedule_fired_key, *day));
    return {action::ShowMain{}};
}

}  // namespace harnwick
