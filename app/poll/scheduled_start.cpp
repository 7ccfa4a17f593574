#include "app/poll/scheduled_start.h"

#include <algorithm>

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/base/unicode_text.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/store/store.h"

namespace harnwick {

std::optional<std::string> schedule_window_day(const Schedule& schedule, const LocalMoment& now) {
    const auto& days = schedule.days;
    if (!schedule.enabled || days.empty()) return std::nullopt;
    const std::uint32_t start = schedule.start_minute;
    std::uint32_t minute = now.minute_of_day;
    LocalDate day = now.date;
    // After midnight inside a window that began the evening before: the
    // session belongs to that evening's schedule day.
    if (start + k_schedule_window_mins > k_minutes_per_day &&
        minute < (start + k_schedule_window_mins) % k_minutes_per_day) {
        day = add_days(now.date, -1);
        minute += k_minutes_per_day;
    }
    const auto weekday = static_cast<std::uint8_t>(weekday_index(day));
    if (std::find(days.begin(), days.end(), weekday) == days.end()) return std::nullopt;
    if (minute < start || minute >= start + k_schedule_window_mins) return std::nullopt;
    return format_date(day);
}

std::int64_t scheduled_minutes(std::uint16_t length_mins) {
    return std::clamp<std::int64_t>(length_mins, 1, k_scheduled_max_mins);
}

SurfaceActions try_scheduled_start(AppState& state) {
    const Schedule& schedule = state.settings.schedule;
    if (!schedule.enabled || schedule.days.empty()) return {};
    const std::optional<LocalMoment> moment = local_moment(now_secs());
    if (!moment) return {};
    const std::optional<std::string> day = schedule_window_day(schedule, *moment);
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
