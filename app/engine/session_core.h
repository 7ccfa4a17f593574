#pragma once
// Starting, restoring and ending a focus session, and accounting the time the
// poll tick reports. Every operation runs with the state lock held by its
// caller and writes the store through the state's connection; none touches a
// window: what the user should see comes back as surface actions.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/app_state.h"
#include "app/engine/surface_action.h"
#include "app/records/session_options.h"
#include "app/store/store.h"

namespace harnwick {

// When a new session started at `now` ends by itself: after its last work
// round for a cycle with rounds, after `minutes` (1 to k_max_session_minutes)
// without a cycle, otherwise never.
std::optional<std::int64_t> session_end_time(std::int64_t now, std::optional<std::int64_t> minutes,
                                             const std::optional<Cycle>& cycle);

// Starts a session at now_secs(). Refuses while one runs ("A locked session is
// running until {}." or "A session is already running.", nothing changed) and
// when the store cannot save it ("Couldn't save the session: {}"; no session,
// the tracking reset). The lock is kept only for a session with an end.
std::expected<void, std::string> start_session_core(AppState& state, std::string task,
                                                    std::optional<std::int64_t> minutes,
                                                    bool locked, std::vector<Step> steps,
                                                    std::optional<Cycle> cycle,
                                                    std::optional<AllowList> allow_only);

// Ends the running session (if any) at now_secs(): closes its row, keeps its
// focused seconds for the wrap-up view, ends the first-run guide and resets
// the tracking. Callers check the lock and the stop phrase first.
SurfaceActions end_session_core(AppState& state);

// Puts the tracking back to its setup value; [HideNudge, HideBlock].
SurfaceActions reset_tracking(AppState& state);

// Records the banner on screen and queues its Nudge.
void push_nudge(AppState& state, Banner kind, std::int64_t value, std::int64_t until,
                SurfaceActions& actions);

// Writes a tick's Time actions into today's totals and the session row, and
// remembers what a drift Nudge was about. The writes go in together with any
// seconds an earlier tick could not store; what the store cannot take for now
// is kept in `unsaved_time` for the next write.
void apply_time(AppState& state, const SurfaceActions& actions);

// Stores the seconds kept in `unsaved_time`, if any; they stay kept while the
// store cannot take them for now. Each failure is logged under the write it
// stopped ("add totals", "session focus").
void save_unsaved_time(AppState& state);

// Copies of the session's steps, cycle and allow-list, as its row keeps them.
SessionExtra build_session_extra(const ActiveSession& session);

// The running session a stored open row describes; unreadable extras give
// none.
ActiveSession session_from_row(OpenSessionRow row);

// What setup restores from the store.
struct RestoredSession {
    std::optional<ActiveSession> session;
    std::int64_t session_focus = 0;
};

// Brings back the newest open session row as of `now`, or closes it when it
// is stale: its end has come, or it has no end and started twelve hours or
// more ago. Store errors are returned; setup fails on them.
StoreResult<RestoredSession> restore_open_session(Store& db, std::int64_t now);

}  // namespace harnwick
