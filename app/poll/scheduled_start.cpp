#include "app/poll/scheduled_start.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "app/engine/app_state.h"
#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/engine/session_core.h"
#include "app/store/store.h"
#include "app/base/unicode_text.h"

namespace harnwick {

std::optional<LocalMoment> local_moment(std::int64_t unix_secs) {
    if (unix_secs < std::numeric_limits<std::time_t>::min() ||
        unix_secs > std::numeric_limits<std::time_t>::max()) {
        return std::nullopt;
    }
    const auto t = static_cast<std::time_t>(unix_secs);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{local.tm_year + 1900},
                                           std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                           std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    if (!date.ok()) return std::nullopt;
    return LocalMoment{date, static_cast<std::uint32_t>(local.tm_hour * 60 + local.tm_min)};
}

std::string day_key_of(std::chrono::year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::optional<std::string> schedule_window_day(const Schedule& schedule, const LocalMoment& now) {
    const auto& days = schedule.days;
    if (!schedule.enabled || days.empty()) return std::nullopt;
    const std::uint32_t start = schedule.start_minute;
    std::uint32_t minute = now.minute_of_day;
    std::chrono::year_month_day day = now.date;
    // After midnight inside a window that began the evening before: the
    // session belongs to that evening's schedule day.
    if (start + kScheduleWindowMins > kMinutesPerDay &&
        minute < (start + kScheduleWindowMins) % kMinutesPerDay) {
        day = std::chrono::year_month_day{std::chrono::sys_days{now.date} - std::chrono::days{1}};
        if (!day.ok()) return std::nullopt;
        minute += kMinutesPerDay;
    }
    const auto weekday =
        static_cast<std::uint8_t>(std::chrono::weekday{std::chrono::sys_days{day}}.iso_encoding() - 1);
    if (std::find(days.begin(), days.end(), weekday) == days.end()) return std::nullopt;
    if (minute < start || minute >= start + kScheduleWindowMins) return std::nullopt;
    return day_key_of(day);
}

std::int64_t scheduled_minutes(std::uint16_t length_mins) {
    return std::clamp<std::int64_t>(length_mins, 1, kScheduledMaxMins);
}

SurfaceActions try_scheduled_start(AppState& state) {
    const Schedule& schedule = state.settings.schedule;
    if (!schedule.enabled || schedule.days.empty()) return {};
    const std::optional<LocalMoment> moment = local_moment(now_secs());
    if (!moment) return {};
    const std::optional<std::string> day = schedule_window_day(schedule, *moment);
    if (!day || state.schedule_fired == *day) return {};

    std::string task = kScheduledDefaultTask;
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
    log_err("schedule", set_setting(state.db, "schedule_fired", *day));
    return {action::ShowMain{}};
}

}  // namespace harnwick
