/*
 * Turns the start command's options into the extras a session keeps, and routes the reading and
 * writing of both records through the generic record functions. normalize_session_options cleans
 * the steps, clamps the cycle and sorts allow-list entries into apps and sites. The readers do no
 * such clean-up, so restored extras are used exactly as stored.
 */
#include "app/records/session_options.h"

#include <algorithm>

#include "app/base/unicode_text.h"

namespace harnwick {

namespace {

std::optional<Cycle> normalize_cycle(std::optional<Cycle> cycle) {
    if (!cycle) return std::nullopt;
    cycle->work_mins = std::clamp(cycle->work_mins, k_min_work_mins, k_max_work_mins);
    cycle->break_mins = std::clamp(cycle->break_mins, k_min_break_mins, k_max_break_mins);
    // An absent rounds value means repeating until stopped, so only a present value is clamped;
    // for example 20 becomes 12 and 0 becomes 1.
    if (cycle->rounds) cycle->rounds = std::clamp(*cycle->rounds, k_min_rounds, k_max_rounds);
    return cycle;
}

// Entries compare trimmed and lower-cased, so each is kept in that form, once,
// in the order given.
std::optional<AllowList> normalize_allow_list(const std::vector<std::string>& entries) {
    AllowList list;
    for (const std::string& entry : entries) {
        std::string cleaned = lowercase_full(trim_white_space(entry));
        if (cleaned.empty()) continue;
        // An entry counts as an app only by its ".exe" ending after cleaning, so " Notes.EXE "
        // goes to apps as "notes.exe".
        auto& into = cleaned.ends_with(".exe") ? list.apps : list.sites;
        // The linear search keeps the first occurrence in its original position and drops later
        // repeats.
        if (std::ranges::find(into, cleaned) == into.end()) into.push_back(std::move(cleaned));
    }
    // When both parts are empty the result is no list at all, matching how SessionExtra marks
    // absence.
    if (list.apps.empty() && list.sites.empty()) return std::nullopt;
    return list;
}

}  // namespace

SessionExtra normalize_session_options(const SessionOptions& options) {
    SessionExtra out;
    for (const std::string& text : options.steps) {
        // The cap counts kept steps, not input entries, so empty texts do not use up any of the
        // five places.
        if (out.steps.size() == k_max_session_steps) break;
        std::string cleaned = clean_text(text);
        if (!cleaned.empty()) out.steps.push_back(Step{std::move(cleaned), false});
    }
    out.cycle = normalize_cycle(options.cycle);
    out.allow_only = normalize_allow_list(options.allow_only);
    return out;
}

std::expected<SessionOptions, RecordError> parse_session_options(const nlohmann::json& value) {
    return read_record_value<SessionOptions>(value);
}

std::expected<SessionOptions, RecordError> parse_session_options_text(std::string_view text) {
    return read_record_text<SessionOptions>(text);
}

std::expected<SessionExtra, RecordError> read_session_extra(std::string_view text) {
    return read_record_text<SessionExtra>(text);
}

std::string serialize_session_extra(const SessionExtra& extra) {
    auto text = write_record(extra);
    // When writing fails, the stored text is "{}", which stands for empty extras.
    return text ? std::move(*text) : std::string("{}");
}

}  // namespace harnwick
