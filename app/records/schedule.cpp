/*
 * Supplies the default schedule and brings a schedule within bounds. Writing and reading go
 * through the generic record functions, driven by RecordTraits<Schedule>.
 */
#include "app/records/schedule.h"

#include <algorithm>

namespace harnwick {

Schedule default_schedule() { return Schedule{}; }

Schedule normalize_schedule(Schedule schedule) {
    auto& days = schedule.days;
    // Out-of-range days are dropped first, then sorting lets std::unique remove every repeat; for
    // example [6, 9, 2, 6] becomes [2, 6].
    std::erase_if(days, [](std::uint8_t day) { return day > 6; });
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    schedule.start_minute = std::min<std::uint16_t>(schedule.start_minute, 1439);
    // A zero length becomes 1 and anything above 720 becomes 720; other values stay as they are.
    schedule.length_mins =
        schedule.length_mins == 0 ? 1 : std::min<std::uint16_t>(schedule.length_mins, 720);
    return schedule;
}

std::expected<std::string, RecordError> serialize_schedule(const Schedule& schedule) {
    return write_record(schedule);
}

std::expected<Schedule, RecordError> read_schedule(std::string_view text) {
    return read_record_text<Schedule>(text);
}

std::expected<Schedule, RecordError> read_schedule_value(const nlohmann::json& value) {
    return read_record_value<Schedule>(value);
}

}  // namespace harnwick
