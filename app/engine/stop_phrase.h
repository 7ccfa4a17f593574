#pragma once
// The sentence a user types to walk away from a session early: when it is
// asked for, how it is built from the task, and how a typed answer is checked.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace harnwick {

struct ActiveSession;
struct AppState;

// "I'm choosing to stop focusing on " and the task's first six words, with
// "..." when the task was longer.
std::string make_stop_phrase(std::string_view task);

// The form both sides are compared in: typographic apostrophes and the grave
// accent as "'", white space collapsed and trimmed, no trailing full stops,
// Unicode lower case.
std::string normalize_phrase(std::string_view text);

// Whether ending `session` at `now` takes the sentence: it has unfinished
// steps, or time left, and is not locked before its end (that one cannot be
// ended at all).
bool stop_phrase_required(const std::optional<ActiveSession>& session, std::int64_t now);
bool stop_phrase_required(const AppState& state, std::int64_t now);

// Passes when no sentence is needed or `confirm` matches it; otherwise the
// refusal text ("CONFIRM" when nothing was typed).
std::expected<void, std::string> check_stop_phrase(const AppState& state,
                                                   const std::optional<std::string>& confirm);

}  // namespace harnwick
