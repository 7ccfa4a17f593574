#pragma once
// One poll tick: under the state lock it may start a scheduled session, then,
// while a session runs, samples the window in front and the idle time, judges
// the sample against the task, moves the session's status, accounts the
// seconds since the previous tick and ends the session when its time is up.
// The publish tail then runs without the lock.

#include "app/engine/surface_action.h"

namespace harnwick {

struct App;
struct AppState;
class Platform;

// What a tick leaves for the publish tail.
struct TickOutcome {
    SurfaceActions actions;
    // A session ran at the start or the end of the tick, or there is
    // something to show: the pages and the surfaces need the new state.
    bool publish = false;
};

// The tick's work with the state lock held by the caller; touches no window.
TickOutcome run_poll_tick(AppState& state, Platform& platform);

// The whole tick: takes the state lock, runs the tick and, when there is
// something to publish, the publish tail after releasing the lock.
void poll_tick(const App& app);

}  // namespace harnwick
