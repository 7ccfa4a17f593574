/*
 * Builds the stop sentence from a task's words, decides when ending a session needs it, and
 * compares a typed answer with it. check_stop_phrase first asks stop_phrase_required at the
 * current time. When the sentence is needed, it rebuilds the expected sentence from the task and
 * puts both it and the answer through normalize_phrase before comparing them.
 */
#include "app/engine/stop_phrase.h"

#include <vector>

#include "app/base/clock.h"
#include "app/base/unicode_text.h"
#include "app/engine/app_state.h"

namespace harnwick {
namespace {

constexpr std::size_t k_max_phrase_words = 6;
constexpr std::string_view k_phrase_start = "I'm choosing to stop focusing on ";
constexpr std::string_view k_trailing_marks = ".!?,;:";

std::string join_words(const std::vector<std::string_view>& words, std::size_t count) {
    std::string out;
    // Fewer words than count simply join all of them.
    for (std::size_t i = 0; i < count && i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += words[i];
    }
    return out;
}

// Typographic apostrophes typed on phones and some keyboards count as "'".
std::string plain_apostrophes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // These are the three-byte UTF-8 forms of the typographic apostrophes. Near the end of the
        // text the compared piece is shorter and cannot match. Adding 2 here, plus the loop's
        // step, skips all three bytes.
        if (text.compare(i, 3, "\xE2\x80\x99") == 0 || text.compare(i, 3, "\xE2\x80\x98") == 0) {
            out += '\'';
            i += 2;
        } else if (text[i] == '`') {
            out += '\'';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string make_stop_phrase(std::string_view task) {
    const auto words = split_white_space(task);
    std::string part = join_words(words, k_max_phrase_words);
    // Trailing punctuation comes off the kept words before any "...". For example, "Write report."
    // gives "Write report".
    while (!part.empty() && k_trailing_marks.find(part.back()) != std::string_view::npos) {
        part.pop_back();
    }
    // A seven-word task keeps its first six words and gets "..." added.
    if (words.size() > k_max_phrase_words) part += "...";
    return std::string(k_phrase_start) + part;
}

std::string normalize_phrase(std::string_view text) {
    const std::string plain = plain_apostrophes(text);
    std::string joined = clean_text(plain);
    while (!joined.empty() && joined.back() == '.') joined.pop_back();
    return lowercase_full(joined);
}

bool stop_phrase_required(const std::optional<ActiveSession>& session, std::int64_t now) {
    if (!session) return false;
    bool any_undone = false;
    for (const auto& step : session->steps) any_undone = any_undone || !step.done;
    // With steps that are all done, no sentence is needed.
    if (!session->steps.empty() && !any_undone) return false;
    const bool time_left = session->ends_at && now < *session->ends_at;
    // A locked session with time left returns false here; the header says such a session cannot be
    // ended at all.
    if (session->locked && time_left) return false;
    // Without steps or an end time, no sentence is asked for.
    return !session->steps.empty() || time_left;
}

bool stop_phrase_required(const AppState& state, std::int64_t now) {
    return stop_phrase_required(state.session, now);
}

std::expected<void, std::string> check_stop_phrase(const AppState& state,
                                                   const std::optional<std::string>& confirm) {
    if (!stop_phrase_required(state, now_secs())) return {};
    if (!confirm) return std::unexpected(std::string("CONFIRM"));
    // This line is reached only when a session exists, because stop_phrase_required returns false
    // without one.
    if (normalize_phrase(make_stop_phrase(state.session->task)) != normalize_phrase(*confirm)) {
        return std::unexpected(std::string("That doesn't quite match. Type the sentence exactly."));
    }
    return {};
}

}  // namespace harnwick
