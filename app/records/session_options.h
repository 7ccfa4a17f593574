#pragma once
// What a session can carry besides its task: steps to tick off, a cycle of work and
// break phases, and an allow-list of the only apps and sites allowed. The main page
// sends SessionOptions when a session starts; the session row keeps SessionExtra so a
// restored session has them again. The readers check JSON types and ranges only;
// normalize_session_options brings the page's options within bounds when a
// session starts, and a restored session keeps what was stored.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/records/json_record.h"

namespace harnwick {

// What a started session may carry; a timed session's length has the same bound
// with or without the options.
inline constexpr std::size_t k_max_session_steps = 5;
inline constexpr std::int64_t k_min_work_mins = 1;
inline constexpr std::int64_t k_max_work_mins = 180;
inline constexpr std::int64_t k_min_break_mins = 1;
inline constexpr std::int64_t k_max_break_mins = 60;
inline constexpr std::uint32_t k_min_rounds = 1;
inline constexpr std::uint32_t k_max_rounds = 12;
inline constexpr std::int64_t k_max_session_minutes = 1440;

struct Cycle {
    std::int64_t work_mins = 0;
    std::int64_t break_mins = 0;
    // Number of work phases; none repeats until the session is stopped.
    std::optional<std::uint32_t> rounds;

    bool operator==(const Cycle&) const = default;
};

struct Step {
    std::string text;
    bool done = false;

    bool operator==(const Step&) const = default;
};

struct AllowList {
    std::vector<std::string> apps;   // executable names
    std::vector<std::string> sites;  // site entries

    bool operator==(const AllowList&) const = default;
};

// The options argument of the start command.
struct SessionOptions {
    std::vector<std::string> steps;
    std::optional<Cycle> cycle;
    // Apps and sites mixed, as the user typed them.
    std::vector<std::string> allow_only;

    bool operator==(const SessionOptions&) const = default;
};

// What the session row keeps beside the task and times.
struct SessionExtra {
    std::vector<Step> steps;
    std::optional<Cycle> cycle;
    std::optional<AllowList> allow_only;

    bool operator==(const SessionExtra&) const = default;
};

// The page's options as a session starts with them: each step text cleaned
// (clean_text), the empty ones dropped, the first k_max_session_steps kept, none done;
// the cycle's minutes and rounds clamped to their bounds (rounds stays none when
// none); each allow-list entry trimmed and lower-cased, listed once, an entry
// ending in ".exe" an app and every other one a site, and no list when both are
// empty. Never fails.
SessionExtra normalize_session_options(const SessionOptions& options);

// Reads the options argument (a value the shell handed over), or the same from text.
std::expected<SessionOptions, RecordError> parse_session_options(const nlohmann::json& value);
std::expected<SessionOptions, RecordError> parse_session_options_text(std::string_view text);

// Reads the stored text of a session row's extras. Callers restoring a session treat
// any refusal as empty extras.
std::expected<SessionExtra, RecordError> read_session_extra(std::string_view text);

// The compact text of the extras: {"steps":[{"text":..,"done":..}],"cycle":..,
// "allow_only":..}. "{}" (empty extras) when a text cannot be written.
std::string serialize_session_extra(const SessionExtra& extra);

template <>
struct RecordTraits<Cycle> {
    static constexpr std::string_view name = "cycle";
    static constexpr auto fields = std::tuple{
        field("work_mins", &Cycle::work_mins),
        field("break_mins", &Cycle::break_mins),
        field("rounds", &Cycle::rounds, WhenMissing::none),
    };
    static Cycle base() { return {}; }
};

template <>
struct RecordTraits<Step> {
    static constexpr std::string_view name = "step";
    static constexpr auto fields = std::tuple{
        field("text", &Step::text),
        field("done", &Step::done),
    };
    static Step base() { return {}; }
};

template <>
struct RecordTraits<AllowList> {
    static constexpr std::string_view name = "allow_only";
    static constexpr auto fields = std::tuple{
        field("apps", &AllowList::apps),
        field("sites", &AllowList::sites),
    };
    static AllowList base() { return {}; }
};

template <>
struct RecordTraits<SessionOptions> {
    static constexpr std::string_view name = "options";
    static constexpr auto fields = std::tuple{
        field("steps", &SessionOptions::steps, WhenMissing::default_),
        field("cycle", &SessionOptions::cycle, WhenMissing::default_),
        field("allow_only", &SessionOptions::allow_only, WhenMissing::default_),
    };
    static SessionOptions base() { return {}; }
};

template <>
struct RecordTraits<SessionExtra> {
    static constexpr std::string_view name = "session extra";
    static constexpr auto fields = std::tuple{
        field("steps", &SessionExtra::steps, WhenMissing::default_),
        field("cycle", &SessionExtra::cycle, WhenMissing::default_),
        field("allow_only", &SessionExtra::allow_only, WhenMissing::default_),
    };
    static SessionExtra base() { return {}; }
};

}  // namespace harnwick
