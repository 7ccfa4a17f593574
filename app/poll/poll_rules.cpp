/*
 * Pure rules the poll tick applies to each sample: saturating time differences and the clamped
 * seconds a tick may account, the floors on the idle and nudge settings, the growing wait between
 * drift nudges, and the checks that a browser's tab report can speak for the window in front.
 * remember_recent_app keeps a newest-first list of executables, each at most once.
 */
#include "app/poll/poll_rules.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/base/unicode_text.h"

namespace harnwick {

std::int64_t elapsed_secs(std::int64_t since, std::int64_t now) {
    // Saturating: a clock that jumps across the whole range must not overflow.
    std::int64_t diff = 0;
    // On overflow the sign of the true difference picks the end: `now` far below `since` gives
    // INT64_MIN.
    if (__builtin_sub_overflow(now, since, &diff)) diff = now < since ? INT64_MIN : INT64_MAX;
    return diff;
}

TickGap tick_gap(std::optional<std::int64_t> last_tick, std::int64_t now) {
    // No earlier tick means nothing to account: gap and dt are both 0.
    if (!last_tick) return {};
    const std::int64_t gap = elapsed_secs(*last_tick, now);
    // A 25 s gap accounts 10; a clock set back by 5 s keeps gap -5 but accounts 0.
    return {gap, std::clamp<std::int64_t>(gap, 0, k_max_accounted_secs)};
}

std::uint64_t idle_threshold(std::uint64_t idle_after_secs) {
    return std::max(idle_after_secs, k_min_idle_after_secs);
}

std::int64_t first_nudge_delay(std::int64_t nudge_after_secs) {
    return std::max(nudge_after_secs, k_min_nudge_after_secs);
}

std::int64_t repeat_nudge_delay(std::uint32_t nudge_count) {
    // Counts of 0 and 1 both give 90 s; 3 and above all stay at 300 s.
    if (nudge_count <= 1) return 90;
    if (nudge_count == 2) return 180;
    return 300;
}

namespace {

struct BrowserWindows {
    std::string_view browser;
    std::array<std::string_view, 2> exes;
};

// The browsers the extension reports and the executables their windows run as.
constexpr std::array<BrowserWindows, 7> k_browser_windows{{
    {"arc", {"arc.exe", {}}},
    {"edge", {"msedge.exe", {}}},
    {"brave", {"brave.exe", {}}},
    {"opera", {"opera.exe", "opera_gx.exe"}},
    {"chrome", {"chrome.exe", {}}},
    {"firefox", {"firefox.exe", "zen.exe"}},
    {"vivaldi", {"vivaldi.exe", {}}},
}};

// The bytes of the first `count` characters of `text`.
std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    // Steps by code points, not bytes, so a multi-byte character is never cut; a shorter text is
    // returned whole.
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) next_code_point(text, pos);
    return text.substr(0, pos);
}

}  // namespace

bool browser_window_matches(std::string_view browser, std::string_view exe) {
    // Unused slots hold empty names, so without this check an empty exe would match any browser
    // with a free slot.
    if (exe.empty()) return false;
    for (const auto& entry : k_browser_windows) {
        // Only the entry with the browser's name is searched; an unknown browser matches no
        // window.
        if (entry.browser != browser) continue;
        return std::find(entry.exes.begin(), entry.exes.end(), exe) != entry.exes.end();
    }
    return false;
}

bool tab_title_matches(std::string_view report_title, std::string_view window_title) {
    const std::string prefix =
        lowercase_full(trim_white_space(first_chars(report_title, k_tab_title_prefix_chars)));
    // A title blank within its first 40 characters accepts any window.
    if (prefix.empty()) return true;
    return lowercase_full(window_title).starts_with(prefix);
}

void remember_recent_app(std::vector<std::string>& recent_apps, std::string_view exe,
                         const std::vector<std::string>& neutral_apps) {
    if (exe.empty()) return;
    if (std::find(neutral_apps.begin(), neutral_apps.end(), exe) != neutral_apps.end()) return;
    if (!recent_apps.empty() && recent_apps.front() == exe) return;
    // Erasing first keeps each name once: an app seen earlier moves to the front instead of
    // appearing twice, and the cut to 12 drops the oldest.
    std::erase(recent_apps, exe);
    recent_apps.insert(recent_apps.begin(), std::string(exe));
    if (recent_apps.size() > k_recent_apps_max) recent_apps.resize(k_recent_apps_max);
}

}  // namespace harnwick
