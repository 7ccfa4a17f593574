/*
 * Holds the shared transitions on SessionTracking. Each hide or show queues its surface action
 * only when the remembered on-screen flag actually changes, so repeated calls queue nothing twice.
 * The closed-window handlers only clear the flag.
 */
#include "app/engine/tracking.h"

#include <utility>

namespace harnwick {

void end_drift_run(SessionTracking& tracking) {
    tracking.drift_since.reset();
    tracking.nudge_count = 0;
    tracking.last_nudge_at.reset();
}

void hide_banner(SessionTracking& tracking, SurfaceActions& actions) {
    if (tracking.shown_banner) {
        tracking.shown_banner.reset();
        actions.emplace_back(std::in_place_type<action::HideNudge>);
    }
}

void hide_drift_banner(SessionTracking& tracking, SurfaceActions& actions) {
    if (tracking.shown_banner && tracking.shown_banner->kind == Banner::drift) {
        // hide_banner checks again, resets shown_banner and queues HideNudge.
        hide_banner(tracking, actions);
    }
}

void hide_block(SessionTracking& tracking, SurfaceActions& actions) {
    if (tracking.block_shown) {
        tracking.block_shown = false;
        actions.emplace_back(std::in_place_type<action::HideBlock>);
    }
}

void show_block(SessionTracking& tracking, NativeWindow window, const std::string& label,
                SurfaceActions& actions) {
    // The window is updated on every call, even when the overlay is already up. This lets it
    // follow the page into another browser window without queuing a second Block.
    tracking.block_window = window;
    if (!tracking.block_shown) {
        tracking.block_shown = true;
        // Built in place: g++ 12 warns wrongly about moving a temporary
        // variant with a text member into the vector.
        actions.emplace_back(std::in_place_type<action::Block>, action::Block{label});
    }
}

void nudge_window_closed(SessionTracking& tracking) {
    tracking.shown_banner.reset();
    // Besides forgetting the banner, this clears drift_since, nudge_count and last_nudge_at.
    end_drift_run(tracking);
}

// No HideBlock is queued, because the window is already gone.
void block_window_closed(SessionTracking& tracking) { tracking.block_shown = false; }

}  // namespace harnwick
