/*
 * Turns one tick into changes to the session's tracking and a queue of surface actions.
 * status_tick records the tick time and the accountable seconds, ends the drift run after a long
 * gap and stops once the session's time is up; then it hides an expired banner, handles entering
 * and leaving a break, treats the user as away past the idle threshold, and last branches on the
 * sample's verdict. guide_tick is a shorter path for the first-run guide that samples nothing.
 * Both move last_tick before any early return, so the next gap is measured from this tick.
 */
#include "app/poll/poll_status.h"

#include <utility>

#include "app/engine/app_state.h"
#include "app/engine/phase.h"
#include "app/engine/session_core.h"
#include "app/engine/tracking.h"
#include "app/poll/poll_rules.h"

namespace harnwick {
namespace {

// Builds the action in place: g++ 12 warns wrongly about moving a temporary
// variant with a text member into the vector.
template <class T, class... Args>
void queue(SurfaceActions& actions, Args&&... args) {
    // The braced T{...} fills T's members in order, so queue<action::Time>(actions, dt, 0) sets
    // its first two.
    actions.emplace_back(std::in_place_type<T>, T{std::forward<Args>(args)...});
}

bool time_is_up(const ActiveSession& session, std::int64_t now) {
    // A session without an end time never runs out; a tick at exactly ends_at already ends it.
    return session.ends_at && now >= *session.ends_at;
}

// The session's time is up: the surfaces go, and the tail ends the session.
void end_of_time(AppState& state, SurfaceActions& actions) {
    // reset_tracking's actions are moved in ahead of SessionOver, keeping their order.
    SurfaceActions reset = reset_tracking(state);
    actions.insert(actions.end(), std::make_move_iterator(reset.begin()),
                   std::make_move_iterator(reset.end()));
    queue<action::SessionOver>(actions);
}

bool drift_nudge_due(const AppState& state, std::int64_t now) {
    const SessionTracking& tracking = state.tracking;
    // No nudge while any banner is up; it waits until that banner is hidden.
    if (tracking.shown_banner) return false;
    if (!tracking.last_nudge_at) {
        // The first nudge counts from the start of the run; off_task_tick sets drift_since before
        // asking, so it has a value here.
        return elapsed_secs(*tracking.drift_since, now) >=
               first_nudge_delay(state.settings.nudge_after_secs);
    }
    // Later nudges count from the last one: with a 60 s setting, nudges come at 60 s, then 90 s
    // later, then 180 s, then every 300 s.
    return elapsed_secs(*tracking.last_nudge_at, now) >= repeat_nudge_delay(tracking.nudge_count);
}

void off_task_tick(AppState& state, const JudgedSample& sample, std::int64_t now, std::int64_t dt,
                   SurfaceActions& actions) {
    SessionTracking& tracking = state.tracking;
    hide_block(tracking, actions);
    // The run keeps its first off-task tick as its start until end_drift_run clears it.
    if (!tracking.drift_since) tracking.drift_since = now;
    tracking.drift_window = sample.window;
    tracking.status = FocusStatus::drifting;
    if (drift_nudge_due(state, now)) {
        // Saturates rather than wrapping to 0, which would drop the wait back to 90 s.
        if (tracking.nudge_count < UINT32_MAX) ++tracking.nudge_count;
        tracking.last_nudge_at = now;
        push_nudge(state, Banner::drift, 0, now + k_drift_banner_secs, actions);
    }
    // Drift and blocked seconds go in the second slot, on-task ones in the first.
    queue<action::Time>(actions, 0, dt);
}

void blocked_tick(AppState& state, const JudgedSample& sample, const BlockVerdict& block,
                  std::int64_t dt, SurfaceActions& actions) {
    SessionTracking& tracking = state.tracking;
    tracking.status = FocusStatus::blocked;
    // A blocked window is not drift: the run and its banner end, so no drift nudge comes on top of
    // the block.
    end_drift_run(tracking);
    hide_drift_banner(tracking, actions);
    // With the extension blocking the page, nothing is shown or touched, but the seconds still
    // count as off task.
    if (!sample.extension_blocks) {
        if (sample.target && sample.target->is_browser) {
            // The overlay covers the page; the browser window itself stays.
            show_block(tracking, sample.window, block.label, actions);
        } else if (state.settings.blocked_app_action == BlockedAppAction::close) {
            // Any setting other than close minimizes the window.
            queue<action::Close>(actions, sample.window);
        } else {
            queue<action::Minimize>(actions, sample.window);
        }
    }
    queue<action::Time>(actions, 0, dt);
}

}  // namespace

void guide_tick(AppState& state, const ActiveSession& session, Guide guide, std::int64_t now,
                SurfaceActions& actions) {
    SessionTracking& tracking = state.tracking;
    // Taken before last_tick moves, so dt is the time since the previous tick, at most 10 s.
    const std::int64_t dt = tick_gap(tracking.last_tick, now).dt;
    tracking.last_tick = now;
    if (time_is_up(session, now)) {
        end_of_time(state, actions);
    } else if (guide == Guide::break_) {
        tracking.status = FocusStatus::break_;
    } else {
        tracking.status = FocusStatus::on_task;
        // dt is 0 on the first tick, so no empty Time action is queued then.
        if (dt > 0) queue<action::Time>(actions, dt, 0);
    }
    if (!state.guide_banner_shown) {
        // Not kept as the shown banner: it stays until the guide moves on.
        state.guide_banner_shown = true;
        const Banner kind = guide == Guide::break_ ? Banner::guide_break : Banner::guide_nudge;
        // Put at the front, so the guide's banner comes before every other action of this tick,
        // those of end_of_time included.
        actions.insert(actions.begin(), action::Nudge{kind, 0});
    }
}

void status_tick(AppState& state, const ActiveSession& session, const JudgedSample& sample,
                 std::uint32_t idle_secs, std::int64_t now, SurfaceActions& actions) {
    SessionTracking& tracking = state.tracking;
    const TickGap gap = tick_gap(tracking.last_tick, now);
    tracking.last_tick = now;
    // Over 59 s between ticks ends the run even though dt is clamped to 10; the next off-task tick
    // starts a new one.
    if (gap.gap > k_drift_run_gap_secs) end_drift_run(tracking);

    if (time_is_up(session, now)) {
        end_of_time(state, actions);
        // The final tick leaves the status as it was and accounts nothing.
        return;
    }

    if (tracking.shown_banner && now >= tracking.shown_banner->until) {
        hide_banner(tracking, actions);
    }

    const Phase phase = current_phase(session, now);
    const InBreak previous = tracking.in_break;
    if (phase.kind == PhaseKind::break_) {
        tracking.in_break = InBreak::yes;
        // Only on entering the break: the run ends, the overlay goes, and the break_start banner
        // carries the break's end (now if the phase has none).
        if (previous != InBreak::yes) {
            end_drift_run(tracking);
            hide_block(tracking, actions);
            push_nudge(state, Banner::break_start, phase.ends_at.value_or(now),
                       now + k_break_banner_secs, actions);
        }
        tracking.status = FocusStatus::break_;
        return;
    }
    tracking.in_break = InBreak::no;
    if (previous == InBreak::yes) {
        push_nudge(state, Banner::break_end, 0, now + k_break_banner_secs, actions);
    }

    // With the 30 s floor, 30 idle seconds already count as away; away time is not accounted at
    // all.
    if (std::uint64_t{idle_secs} >= idle_threshold(state.settings.idle_after_secs)) {
        tracking.status = FocusStatus::away;
        end_drift_run(tracking);
        hide_drift_banner(tracking, actions);
        return;
    }

    const std::int64_t dt = gap.dt;
    std::visit(
        [&](const auto& verdict) {
            using V = std::decay_t<decltype(verdict)>;
            // Neutral counts as on task: it ends any drift and clears both the drift banner and
            // the overlay.
            if constexpr (std::is_same_v<V, verdict::OnTask> ||
                          std::is_same_v<V, verdict::Neutral>) {
                tracking.status = FocusStatus::on_task;
                end_drift_run(tracking);
                hide_drift_banner(tracking, actions);
                hide_block(tracking, actions);
                queue<action::Time>(actions, dt, 0);
            } else if constexpr (std::is_same_v<V, verdict::OffTask>) {
                off_task_tick(state, sample, now, dt, actions);
            } else if constexpr (std::is_same_v<V, verdict::Blocked>) {
                blocked_tick(state, sample, verdict.block, dt, actions);
            } else {
                // Our own window: the user is with us, unless the overlay is up.
                if (tracking.block_shown) {
                    // While the overlay is up, time on our own windows still counts as off task.
                    queue<action::Time>(actions, 0, dt);
                } else {
                    // Only away and break give way to on task; a drifting or blocked status is
                    // kept.
                    if (tracking.status == FocusStatus::away ||
                        tracking.status == FocusStatus::break_) {
                        tracking.status = FocusStatus::on_task;
                    }
                    queue<action::Time>(actions, dt, 0);
                }
            }
        },
        sample.verdict);
}

}  // namespace harnwick
