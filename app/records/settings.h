#pragma once
// The user's settings: what is blocked during focus, what happens to a blocked app,
// how soon a drift is nudged, when the user counts as away, the daily goal, the
// global shortcut, the first-run guide step and the weekly schedule. Stored as one
// compact JSON text; read strictly (see json_record.h).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/records/json_record.h"
#include "app/records/schedule.h"

namespace harnwick {

struct BlockList {
    // Ids of catalog categories whose apps and sites are blocked.
    std::vector<std::string> categories;
    // The user's own entries: one ending in ".exe" names an executable, any other a site.
    std::vector<std::string> custom;

    bool operator==(const BlockList&) const = default;
};

enum class BlockedAppAction : std::uint8_t { minimize, close };

// The pending step of the first-run guide (none when no step is pending).
enum class Guide : std::uint8_t { task, nudge, break_ };

struct Settings {
    BlockList blocks{{"social", "entertainment", "games"}, {}};
    BlockedAppAction blocked_app_action = BlockedAppAction::minimize;
    std::int64_t nudge_after_secs = 30;
    std::uint64_t idle_after_secs = 120;
    bool count_media_active = true;
    bool onboarded = false;
    std::int64_t daily_goal_mins = 90;
    std::string shortcut = "Ctrl+Alt+L";
    std::optional<Guide> guide;
    Schedule schedule;

    bool operator==(const Settings&) const = default;
};

Settings default_settings();

// Custom entries trimmed and listed once (compared trimmed and lower-cased), empty and
// repeated categories dropped, the daily goal within 10 .. 720, the shortcut trimmed,
// the schedule normalised. Never fails.
Settings normalize_settings(Settings settings);

// The compact JSON text, members in declaration order, "guide" as null when none.
// Fails only for a text that is not valid UTF-8.
std::expected<std::string, RecordError> serialize_settings(const Settings& settings);

// From the stored text, or from the value of a command argument.
std::expected<Settings, RecordError> read_settings(std::string_view text);
std::expected<Settings, RecordError> read_settings_value(const nlohmann::json& value);

template <>
struct EnumTraits<BlockedAppAction> {
    static constexpr std::array<std::pair<std::string_view, BlockedAppAction>, 2> variants{{
        {"minimize", BlockedAppAction::minimize},
        {"close", BlockedAppAction::close},
    }};
};

template <>
struct EnumTraits<Guide> {
    static constexpr std::array<std::pair<std::string_view, Guide>, 3> variants{{
        {"task", Guide::task},
        {"nudge", Guide::nudge},
        {"break", Guide::break_},
    }};
};

template <>
struct RecordTraits<BlockList> {
    static constexpr std::string_view name = "blocks";
    static constexpr auto fields = std::tuple{
        field("categories", &BlockList::categories),
        field("custom", &BlockList::custom),
    };
    static BlockList base() { return {}; }
};

template <>
struct RecordTraits<Settings> {
    static constexpr std::string_view name = "settings";
    static constexpr auto fields = std::tuple{
        field("blocks", &Settings::blocks, WhenMissing::default_),
        field("blocked_app_action", &Settings::blocked_app_action, WhenMissing::default_),
        field("nudge_after_secs", &Settings::nudge_after_secs, WhenMissing::default_),
        field("idle_after_secs", &Settings::idle_after_secs, WhenMissing::default_),
        field("count_media_active", &Settings::count_media_active, WhenMissing::default_),
        field("onboarded", &Settings::onboarded, WhenMissing::default_),
        field("daily_goal_mins", &Settings::daily_goal_mins, WhenMissing::default_),
        field("shortcut", &Settings::shortcut, WhenMissing::default_),
        field("guide", &Settings::guide, WhenMissing::default_),
        field("schedule", &Settings::schedule, WhenMissing::default_),
    };
    static Settings base() { return default_settings(); }
};

}  // namespace harnwick
