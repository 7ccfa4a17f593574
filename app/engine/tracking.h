#pragma once
// What the poll tick remembers of the running session between two ticks: the
// drift run and its nudges, the banner on screen, the block overlay and the
// status of the last judged tick. The state keeps one group of it, so that
// resetting the tracking resets every member, a new one included.
//
// The changes that more than the poll tick make (the user answering a nudge,
// closing a surface, leaving a blocked page) go through the transitions
// below, so each is written once. Every one runs with the state lock held.

#include <cstdint>
#include <optional>
#include <string>

#include "app/engine/focus_status.h"
#include "app/engine/surface_action.h"
#include "app/platform.h"

namespace harnwick {

// The nudge banner on screen, so the poll tick can take it down again.
struct ShownBanner {
    Banner kind = Banner::drift;
    std::int64_t value = 0;  // the break's end for break_start
    std::int64_t until = 0;  // hidden by the tick after this time
    bool operator==(const ShownBanner&) const = default;
};

// Whether the previous tick was in a break; unknown until a tick has run, so
// the first tick can tell a break just entered from one already running.
enum class InBreak : std::uint8_t { unknown, no, yes };

// Default-constructed: no session has been tracked yet.
struct SessionTracking {
    std::optional<std::int64_t> last_tick;
    std::optional<std::int64_t> drift_since;
    std::optional<std::int64_t> last_nudge_at;
    std::optional<NativeWindow> drift_window;
    std::optional<NativeWindow> block_window;
    std::optional<ShownBanner> shown_banner;
    std::uint32_t nudge_count = 0;
    bool block_shown = false;
    InBreak in_break = InBreak::unknown;
    std::optional<FocusStatus> status;  // the last judged tick's; none before the first

    bool operator==(const SessionTracking&) const = default;
};

// The drift run ends: the next drift waits the first nudge delay again.
void end_drift_run(SessionTracking& tracking);

// The banner on screen comes down, whatever its kind.
void hide_banner(SessionTracking& tracking, SurfaceActions& actions);

// A drift banner on screen comes down; a break or guide banner stays.
void hide_drift_banner(SessionTracking& tracking, SurfaceActions& actions);

// The block overlay comes down when it is up.
void hide_block(SessionTracking& tracking, SurfaceActions& actions);

// The overlay covers a blocked page in the browser window `window`: shown
// once, and left up while the page stays in front.
void show_block(SessionTracking& tracking, NativeWindow window, const std::string& label,
                SurfaceActions& actions);

// The user closed a window of the nudge banner or of the block overlay. It is
// hidden already, so nothing is queued; forgetting it was shown lets the
// next tick show it again when it is still called for. Closing the banner
// also ends the drift run.
void nudge_window_closed(SessionTracking& tracking);
void block_window_closed(SessionTracking& tracking);

}  // namespace harnwick
