#pragma once
// The weekly automatic start: on the chosen weekdays, at a minute of the local day,
// a timed session of a given length starts. Stored inside the settings and sent on
// its own by the schedule command.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/records/json_record.h"

namespace harnwick {

struct Schedule {
    bool enabled = false;
    // Weekdays, 0 Monday to 6 Sunday; after normalize_schedule strictly ascending.
    std::vector<std::uint8_t> days{0, 1, 2, 3, 4};
    // Minute of the local day (540 is 09:00); after normalize_schedule 0 to 1439.
    std::uint16_t start_minute = 540;
    // Length of the started session; after normalize_schedule 1 to 720.
    std::uint16_t length_mins = 50;

    bool operator==(const Schedule&) const = default;
};

Schedule default_schedule();

// Days past Sunday dropped, days sorted and listed once, the start within the day and
// the length within 1 .. 720 minutes.
Schedule normalize_schedule(Schedule schedule);

// {"enabled":..,"days":[..],"start_minute":..,"length_mins":..}
std::expected<std::string, RecordError> serialize_schedule(const Schedule& schedule);

std::expected<Schedule, RecordError> read_schedule(std::string_view text);
std::expected<Schedule, RecordError> read_schedule_value(const nlohmann::json& value);

template <>
struct RecordTraits<Schedule> {
    static constexpr std::string_view name = "schedule";
    static constexpr auto fields = std::tuple{
        field("enabled", &Schedule::enabled, WhenMissing::default_),
        field("days", &Schedule::days, WhenMissing::default_),
        field("start_minute", &Schedule::start_minute, WhenMissing::default_),
        field("length_mins", &Schedule::length_mins, WhenMissing::default_),
    };
    static Schedule base() { return default_schedule(); }
};

}  // namespace harnwick
