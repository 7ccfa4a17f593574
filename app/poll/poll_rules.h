#pragma once
// The poll tick's fixed numbers and the small rules it applies to each sample:
// how much time a tick may account, when a drift run is nudged, which browser
// windows a tab report can speak for, and the list of recently used apps.
// Everything here is pure so that the tick itself stays a sequence of steps.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick {

// One round every 3 seconds; the first tick comes one period after the thread starts.
inline constexpr std::chrono::milliseconds k_poll_round_period{3000};
// How often the main-thread job that keeps the surface windows on every
// monitor runs, and how often the store's log is copied into its file.
inline constexpr std::chrono::seconds k_surfaces_sync_period{12};
inline constexpr std::chrono::minutes k_checkpoint_period{1};

// The rounds in `period`, which must be a whole number of them: the loop
// counts rounds, so a period that is not would silently run at another one.
consteval std::uint64_t rounds_in(std::chrono::milliseconds period) {
    return static_cast<std::uint64_t>(period / k_poll_round_period);
}
static_assert(k_surfaces_sync_period % k_poll_round_period == std::chrono::milliseconds::zero());
static_assert(k_checkpoint_period % k_poll_round_period == std::chrono::milliseconds::zero());
// The same periods as the loop counts them.
inline constexpr std::uint64_t k_surfaces_sync_every = rounds_in(k_surfaces_sync_period);
inline constexpr std::uint64_t k_checkpoint_every = rounds_in(k_checkpoint_period);

// A tick never accounts more than this many seconds, whatever the gap: after
// a sleep or a stall the time away is not the user's focus or drift.
inline constexpr std::int64_t k_max_accounted_secs = 10;
// A gap longer than this between two ticks ends the drift run.
inline constexpr std::int64_t k_drift_run_gap_secs = 59;
// Lower bounds of the user's idle and nudge settings.
inline constexpr std::uint64_t k_min_idle_after_secs = 30;
inline constexpr std::int64_t k_min_nudge_after_secs = 10;
// How long banners stay before the tick hides them.
inline constexpr std::int64_t k_drift_banner_secs = 20;
inline constexpr std::int64_t k_break_banner_secs = 12;
// A blocked page reported this recently is blocked by the extension itself,
// so the program neither shows its overlay nor touches the browser window.
inline constexpr std::int64_t k_extension_block_age_secs = 6;
// The report's title is matched against the window title by this many
// leading characters (browsers shorten and decorate long titles).
inline constexpr std::size_t k_tab_title_prefix_chars = 40;
inline constexpr std::size_t k_recent_apps_max = 12;

// The seconds between the previous judged tick and `now`, and what of them
// this tick may account.
struct TickGap {
    std::int64_t gap = 0;  // signed: a clock set back gives a negative gap
    std::int64_t dt = 0;   // gap limited to 0..k_max_accounted_secs
};
TickGap tick_gap(std::optional<std::int64_t> last_tick, std::int64_t now);

// `now` - `since`, saturating at the ends of the signed range.
std::int64_t elapsed_secs(std::int64_t since, std::int64_t now);

// The larger of the user's setting and 30 seconds.
std::uint64_t idle_threshold(std::uint64_t idle_after_secs);
// The larger of the user's setting and 10 seconds.
std::int64_t first_nudge_delay(std::int64_t nudge_after_secs);
// The wait after a drift nudge before the next one, by the nudges this drift
// run has had: 90 s after the first, 180 s after the second, then 300 s.
std::int64_t repeat_nudge_delay(std::uint32_t nudge_count);

// Whether a window of executable `exe` can show the tab a report of
// `browser` describes.
bool browser_window_matches(std::string_view browser, std::string_view exe);

// Whether a window title can belong to the reported tab: it starts with the
// first 40 characters of the tab title, trimmed and lower-cased (an empty
// prefix always matches).
bool tab_title_matches(std::string_view report_title, std::string_view window_title);

// Moves `exe` to the front of the recent apps, newest first and at most 12.
// Empty names and the catalog's neutral apps never enter; the app already in
// front stays where it is.
void remember_recent_app(std::vector<std::string>& recent_apps, std::string_view exe,
                         const std::vector<std::string>& neutral_apps);

}  // namespace harnwick
