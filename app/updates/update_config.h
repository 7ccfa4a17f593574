#pragma once
// The built-in update configuration ("updates.json", compiled into the
// program): where the release manifest lives and how often to look, and the
// start-up decision whether the updates thread runs at all.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app/records/json_record.h"

namespace harnwick {

struct UpdateConfig {
    std::string endpoint;
    std::uint64_t check_hours = 0;
    bool operator==(const UpdateConfig&) const = default;
};

template <>
struct RecordTraits<UpdateConfig> {
    static constexpr std::string_view name = "updates";
    static constexpr auto fields = std::tuple{
        field("endpoint", &UpdateConfig::endpoint),
        field("check_hours", &UpdateConfig::check_hours),
    };
    static UpdateConfig base() { return {}; }
};

// An endpoint holding this text (letter case significant) is the shipped
// placeholder: the program then never looks for updates.
inline constexpr std::string_view k_update_disabling_marker = "REPLACE";
inline constexpr std::string_view k_update_scheme = "https";
inline constexpr std::chrono::seconds k_update_first_wait{30};
inline constexpr std::uint64_t k_update_interval_for_zero_hours = 3'600;
inline constexpr std::uint64_t k_update_max_check_hours = 168;
inline constexpr std::string_view k_updates_thread_name = "harnwick-updates";

// The text of the built-in "updates.json".
std::string_view builtin_update_config_text();

// Reads the configuration with the records' strict rules (object or array form).
std::expected<UpdateConfig, RecordError> parse_update_config(std::string_view text);

// Seconds between two checks: one hour for 0, at most one week.
std::uint64_t check_interval_secs(std::uint64_t check_hours);

// What the updates thread is started with.
struct UpdatesPlan {
    std::string endpoint;  // the parsed, absolute https address
    std::uint64_t interval_secs = 0;
    bool operator==(const UpdatesPlan&) const = default;
};

// Whether to start the updates thread: none for the placeholder marker, an
// endpoint that is no absolute address, or one whose scheme is not https.
std::optional<UpdatesPlan> updates_plan(const UpdateConfig& config);

}  // namespace harnwick
