#include "app/records/settings.h"

#include <algorithm>
#include <unordered_set>

#include "app/base/unicode_text.h"

namespace harnwick {

Settings default_settings() { return Settings{}; }

Settings normalize_settings(Settings settings) {
    // Custom entries compare trimmed and lower-cased, so " Notes.exe" and "notes.exe"
    // are one entry; the first spelling is kept, trimmed but with its case.
    std::vector<std::string> custom;
    std::unordered_set<std::string> keys;
    for (const std::string& entry : settings.blocks.custom) {
        const std::string_view trimmed = trim_white_space(entry);
        std::string key = lowercase_full(trimmed);
        if (key.empty() || !keys.insert(std::move(key)).second) continue;
        custom.emplace_back(trimmed);
    }
    settings.blocks.custom = std::move(custom);

    // Category ids are the catalog's own: compared byte for byte, never rewritten.
    std::vector<std::string> categories;
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : settings.blocks.categories) {
        // The views point into the input list, which outlives this loop.
        if (id.empty() || !seen.insert(id).second) continue;
        categories.push_back(id);
    }
    settings.blocks.categories = std::move(categories);

    settings.daily_goal_mins = std::clamp<std::int64_t>(settings.daily_goal_mins, 10, 720);
    settings.shortcut = std::string(trim_white_space(settings.shortcut));
    settings.schedule = normalize_schedule(std::move(settings.schedule));
    return settings;
}

std::expected<std::string, RecordError> serialize_settings(const Settings& settings) {
    return write_record(settings);
}

std::expected<Settings, RecordError> read_settings(std::string_view text) {
    return read_record_text<Settings>(text);
}

std::expected<Settings, RecordError> read_settings_value(const nlohmann::json& value) {
    return read_record_value<Settings>(value);
}

}  // namespace harnwick
