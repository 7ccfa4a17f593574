// The window-event handler touches the state, so it lives apart from the
// window operations of the surfaces.
#include "app/engine/app_state.h"
#include "app/engine/tracking.h"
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
    if (nudge) {
        nudge_window_closed(state->tracking);
    } else {
        block_window_closed(state->tracking);
    }
}

}  // namespace harnwick
