#pragma once
// The weekly automatic start: on a chosen weekday, within 15 minutes of the
// chosen minute, the poll tick starts a timed session on the user's last task,
// at most once per schedule day (also across restarts).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "app/engine/surface_action.h"
#include "app/records/schedule.h"

namespace harnwick {

struct AppState;

inline constexpr std::uint32_t k_schedule_window_mins = 15;
inline constexpr std::uint32_t k_minutes_per_day = 1440;
inline constexpr std::int64_t k_scheduled_max_mins = 720;
inline constexpr const char* k_scheduled_default_task = "Focus";
// The setting that keeps the last schedule day started, read back at start-up.
inline constexpr std::string_view k_schedule_fired_key = "schedule_fired";

// The key of the schedule day whose start window holds `now`, or none when
// the schedule is off, the day is not a scheduled weekday, or `now` lies
// outside the window. The window is the quarter hour from the start minute on
// the local clock. Where the clock jumps forward over part of it (the hour
// lost to daylight-saving time in spring), it is the quarter hour of real time
// from the moment the clock reached the start, so a start inside the lost hour
// comes at the first minute after it; `window_before`, the local moment a
// window's length before `now`, shows the jump. A window that begins in the
// last quarter hour of a day runs past midnight and belongs to the day it
// began on. Weekdays count from 0 for Monday.
std::optional<std::string> schedule_window_day(const Schedule& schedule, const LocalMoment& now,
                                               const LocalMoment& window_before);

// The length of a scheduled session: the setting within 1..720 minutes.
std::int64_t scheduled_minutes(std::uint16_t length_mins);

// Starts the scheduled session when the present moment lies in a start window
// of a day that has not had one yet: an unlocked timed session on the last
// task ("Focus" without one), remembered as that day's in memory and in the
// store; never while an update is being installed (the restart after it would
// end the session). [ShowMain] after a start, else nothing. The caller holds
// the state lock, no session runs, onboarding is done and no guide step is
// pending.
SurfaceActions try_scheduled_start(AppState& state);

}  // namespace harnwick
