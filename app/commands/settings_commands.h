#pragma once
// The commands that read and change the user's settings and schedule, with
// the rule that tells a change which loosens the blocks from one which does
// not: during a locked session a loosening change is refused, otherwise it
// takes the same typed sentence as ending the session early.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/commands/command_result.h"
#include "app/records/json_record.h"
#include "app/records/schedule.h"
#include "app/records/settings.h"

namespace harnwick {

struct CategoryLabel {
    std::string id;
    std::string label;
    bool operator==(const CategoryLabel&) const = default;
};

// What the settings view shows: the settings, the catalog's categories to
// choose from, and whether the session's lock holds the blocks.
struct SettingsView {
    Settings settings;
    std::vector<CategoryLabel> categories;
    bool locked = false;
    bool operator==(const SettingsView&) const = default;
};

template <>
struct RecordTraits<CategoryLabel> {
    static constexpr std::string_view name = "category";
    static constexpr auto fields = std::tuple{
        field("id", &CategoryLabel::id),
        field("label", &CategoryLabel::label),
    };
    static CategoryLabel base() { return {}; }
};

template <>
struct RecordTraits<SettingsView> {
    static constexpr std::string_view name = "settings view";
    static constexpr auto fields = std::tuple{
        field("settings", &SettingsView::settings),
        field("categories", &SettingsView::categories),
        field("locked", &SettingsView::locked),
    };
    static SettingsView base() { return {}; }
};

// {"settings":{..},"categories":[{"id":..,"label":..}],"locked":..}
std::string settings_view_json(const SettingsView& view);

// Each entry trimmed and lower-cased, in order; empty entries stay.
std::vector<std::string> normalize_entries(const std::vector<std::string>& entries);

// Whether going from `current` to `candidate` weakens what keeps the user on
// task: a blocked category or custom entry dropped, the nudge or idle delay
// changed either way, closing blocked apps turned into minimizing them, or
// media turned into counting as activity.
bool loosens_blocks(const Settings& current, const Settings& candidate);

CommandResult get_settings(CommandContext context);
CommandResult save_settings(CommandContext context, Settings settings,
                            std::optional<std::string> confirm);
CommandResult save_schedule(CommandContext context, Schedule schedule);

}  // namespace harnwick
