#include "app/poll/poll_status.h"

#include <utility>

#include "app/engine/app_state.h"
#include "app/engine/phase.h"
#include "app/engine/session_core.h"
#include "app/poll/poll_rules.h"

namespace harnwick {
namespace {

// Builds the action in place: g++ 12 warns wrongly about moving a temporary
// variant with a text member into the vector.
template <class T, class... Args>
void queue(SurfaceActions& actions, Args&&... args) {
    actions.emplace_back(std::in_place_type<T>, T{std::forward<Args>(args)...});
}

// A drift run ends: the next drift waits the first delay again.
void drift_reset(AppState& state) {
    state.drift_since.reset();
    state.nudge_count = 0;
    state.last_nudge_at.reset();
}

void hide_drift_banner(AppState& state, SurfaceActions& actions) {
    if (state.shown_banner && state.shown_banner->kind == Banner::drift) {
        state.shown_banner.reset();
        queue<action::HideNudge>(actions);
    }
}

void hide_block(AppState& state, SurfaceActions& actions) {
    if (state.block_shown) {
        state.block_shown = false;
        queue<action::HideBlock>(actions);
    }
}

bool time_is_up(const ActiveSession& session, std::int64_t now) {
    return session.ends_at && now >= *session.ends_at;
}

// The session's time is up: the surfaces go, and the tail ends the session.
void end_of_time(AppState& state, SurfaceActions& actions) {
    SurfaceActions reset = reset_tracking(state);
    actions.insert(actions.end(), std::make_move_iterator(reset.begin()),
                   std::make_move_iterator(reset.end()));
    queue<action::SessionOver>(actions);
}

bool drift_nudge_due(const AppState& state, std::int64_t now) {
    if (state.shown_banner) return false;
    if (!state.last_nudge_at) {
        return elapsed_secs(*state.drift_since, now) >=
               first_nudge_delay(state.settings.nudge_after_secs);
    }
    return elapsed_secs(*state.last_nudge_at, now) >= repeat_nudge_delay(state.nudge_count);
}

void off_task_tick(AppState& state, const JudgedSample& sample, std::int64_t now, std::int64_t dt,
                   SurfaceActions& actions) {
    hide_block(state, actions);
    if (!state.drift_since) state.drift_since = now;
    state.drift_window = sample.window;
    state.status = FocusStatus::drifting;
    if (drift_nudge_due(state, now)) {
        if (state.nudge_count < UINT32_MAX) ++state.nudge_count;
        state.last_nudge_at = now;
        push_nudge(state, Banner::drift, 0, now + k_drift_banner_secs, actions);
    }
    queue<action::Time>(actions, 0, dt);
}

void blocked_tick(AppState& state, const JudgedSample& sample, const BlockVerdict& block,
                  std::int64_t dt, SurfaceActions& actions) {
    state.status = FocusStatus::blocked;
    drift_reset(state);
    hide_drift_banner(state, actions);
    if (!sample.extension_blocks) {
        if (sample.target && sample.target->is_browser) {
            // The overlay covers the page; the browser window itself stays.
            state.block_window = sample.window;
            if (!state.block_shown) {
                state.block_shown = true;
                queue<action::Block>(actions, block.label);
            }
        } else if (state.settings.blocked_app_action == BlockedAppAction::close) {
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
    const std::int64_t dt = tick_gap(state.last_tick, now).dt;
    state.last_tick = now;
    if (time_is_up(session, now)) {
        end_of_time(state, actions);
    } else if (guide == Guide::break_) {
        state.status = FocusStatus::break_;
    } else {
        state.status = FocusStatus::on_task;
        if (dt > 0) queue<action::Time>(actions, dt, 0);
    }
    if (!state.guide_banner_shown) {
        // Not kept as the shown banner: it stays until the guide moves on.
        state.guide_banner_shown = true;
        const Banner kind = guide == Guide::break_ ? Banner::guide_break : Banner::guide_nudge;
        actions.insert(actions.begin(), action::Nudge{kind, 0});
    }
}

void status_tick(AppState& state, const ActiveSession& session, const JudgedSample& sample,
                 std::uint32_t idle_secs, std::int64_t now, SurfaceActions& actions) {
    const TickGap gap = tick_gap(state.last_tick, now);
    state.last_tick = now;
    if (gap.gap > k_drift_run_gap_secs) drift_reset(state);

    if (time_is_up(session, now)) {
        end_of_time(state, actions);
        return;
    }

    if (state.shown_banner && now >= state.shown_banner->until) {
        state.shown_banner.reset();
        queue<action::HideNudge>(actions);
    }

    const Phase phase = current_phase(session, now);
    const InBreak previous = state.in_break;
    if (phase.kind == PhaseKind::break_) {
        state.in_break = InBreak::yes;
        if (previous != InBreak::yes) {
            drift_reset(state);
            hide_block(state, actions);
            push_nudge(state, Banner::break_start, phase.ends_at.value_or(now),
                       now + k_break_banner_secs, actions);
        }
        state.status = FocusStatus::break_;
        return;
    }
    state.in_break = InBreak::no;
    if (previous == InBreak::yes) {
        push_nudge(state, Banner::break_end, 0, now + k_break_banner_secs, actions);
    }

    if (std::uint64_t{idle_secs} >= idle_threshold(state.settings.idle_after_secs)) {
        state.status = FocusStatus::away;
        drift_reset(state);
        hide_drift_banner(state, actions);
        return;
    }

    const std::int64_t dt = gap.dt;
    std::visit(
        [&](const auto& verdict) {
            using V = std::decay_t<decltype(verdict)>;
            if constexpr (std::is_same_v<V, verdict::OnTask> ||
                          std::is_same_v<V, verdict::Neutral>) {
                state.status = FocusStatus::on_task;
                drift_reset(state);
                hide_drift_banner(state, actions);
                hide_block(state, actions);
                queue<action::Time>(actions, dt, 0);
            } else if constexpr (std::is_same_v<V, verdict::OffTask>) {
                off_task_tick(state, sample, now, dt, actions);
            } else if constexpr (std::is_same_v<V, verdict::Blocked>) {
                blocked_tick(state, sample, verdict.block, dt, actions);
            } else {
                // Our own window: the user is with us, unless the overlay is up.
                if (state.block_shown) {
                    queue<action::Time>(actions, 0, dt);
                } else {
                    if (state.status == FocusStatus::away || state.status == FocusStatus::break_) {
                        state.status = FocusStatus::on_task;
                    }
                    queue<action::Time>(actions, dt, 0);
                }
            }
        },
        sample.verdict);
}

}  // namespace harnwick
