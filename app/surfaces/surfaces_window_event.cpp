// The window-event handler touches the state, so it lives apart from the
// window operations of the surfaces.
#include "app/engine/app_state.h"
#include "app/surfaces/surfaces.h"

namespace harnwick {

void on_window_event(App app, std::string_view label, WindowEvent& event) {
    if (event.kind != WindowEvent::Kind::close_requested) return;
    // No window of the program ever goes away: closing only hides it, and
    // the program lives on in the tray.
    event.prevent_close = true;
    (void)app.shell.hide_window(label);

    const bool nudge = label == "nudge" || label.starts_with("nudge-");
    const bool block = label == "block" || label.starts_with("block-");
    if (!nudge && !block) return;
    const auto shared = app.shell.kept().state.get();
    if (!shared) return;  // a close before setup placed the state
    const LockedState state = shared->lock();
    // The user dismissed the surface; forget it was shown so the next poll
    // tick can show it again when it is still called for.
    if (nudge) {
        state->shown_banner.reset();
        state->drift_since.reset();
        state->last_nudge_at.reset();
        state->nudge_count = 0;
    } else {
        state->block_shown = false;
    }
}

}  // namespace harnwick
