/*
 * Starts and ends sessions against both AppState and the store, and accounts tick time into the
 * day totals and the session row. start_session_core writes the store before it sets
 * state.session, so a failed write leaves no session; end_session_core closes the row and keeps
 * the focused seconds for the wrap-up. apply_time folds each tick's Time actions into
 * unsaved_time, then save_unsaved_time writes what the store takes and keeps the rest.
 * restore_open_session runs at setup and turns a recent open row back into an ActiveSession
 * through session_from_row.
 */
#include "app/engine/session_core.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/store/store_settings.h"

namespace harnwick {
namespace {

// A row without an end older than this was left behind by a crash or a
// shutdown long ago; bringing it back would count the whole gap as focus.
constexpr std::int64_t k_max_open_session_age = 43199;

// ends_at of a cycle; none when the figures do not fit 64 bits (only a caller
// that skipped the clamping can get there).
std::optional<std::int64_t> cycle_end(std::int64_t now, const Cycle& cycle) {
    std::int64_t period = 0;
    std::int64_t work = 0;
    std::int64_t secs = 0;
    std::int64_t end = 0;
    // Counts every round but drops the last break, since the session ends after its final work
    // phase. Example: work 25, break 5, rounds 4 gives 30 × 4 − 5 = 115 minutes, so now + 6900.
    // Needs cycle.rounds set, which session_end_time checks first.
    if (__builtin_add_overflow(cycle.work_mins, cycle.break_mins, &period) ||
        __builtin_mul_overflow(period, static_cast<std::int64_t>(*cycle.rounds), &work) ||
        __builtin_sub_overflow(work, cycle.break_mins, &work) ||
        __builtin_mul_overflow(work, std::int64_t{60}, &secs) ||
        __builtin_add_overflow(now, secs, &end)) {
        return std::nullopt;
    }
    return end;
}

}  // namespace

std::optional<std::int64_t> session_end_time(std::int64_t now, std::optional<std::int64_t> minutes,
                                             const std::optional<Cycle>& cycle) {
    if (cycle) {
        // A cycle without a round count repeats with no end, and the minutes are ignored.
        if (!cycle->rounds) return std::nullopt;
        return cycle_end(now, *cycle);
    }
    // Example: minutes 25 gives now + 1500; 0, a negative count or one above k_max_session_minutes
    // gives an open session.
    if (minutes && *minutes >= 1 && *minutes <= k_max_session_minutes) return now + *minutes * 60;
    return std::nullopt;
}

SurfaceActions reset_tracking(AppState& state) {
    state.tracking = SessionTracking{};
    return {action::HideNudge{}, action::HideBlock{}};
}

std::expected<void, std::string> start_session_core(AppState& state, std::string task,
                                                    std::optional<std::int64_t> minutes,
                                                    bool locked, std::vector<Step> steps,
                                                    std::optional<Cycle> cycle,
                                                    std::optional<AllowList> allow_only) {
    if (state.session) {
        const auto& running = *state.session;
        // A locked session whose end has already passed gets the general refusal below instead.
        if (running.locked && running.ends_at && now_secs() < *running.ends_at) {
            return std::unexpected(fmt::format("A locked session is running until {}.",
                                               clock_12h(*running.ends_at)));
        }
        return std::unexpected(std::string("A session is already running."));
    }
    // Tracking is reset before the store writes, so a failed save still leaves it reset.
    reset_tracking(state);

    const std::int64_t now = now_secs();
    ActiveSession session;
    session.ends_at = session_end_time(now, minutes, cycle);
    session.task = std::move(task);
    session.steps = std::move(steps);
    session.allow_only = std::move(allow_only);
    session.cycle = std::move(cycle);
    session.started_at = now;
    // A lock needs an end to run out at, so a session without ends_at is never locked.
    session.locked = locked && session.ends_at.has_value();

    const auto saving_failed = [](const StoreError& error) {
        return std::unexpected(fmt::format("Couldn't save the session: {}", error.text()));
    };
    // Rows a crash left open end where the new session starts. This and the
    // insert are separate statements: a failed insert leaves them closed.
    if (auto closed = close_open_sessions(state.db, now); !closed)
        return saving_failed(closed.error());
    const std::string extra = serialize_session_extra(build_session_extra(session));
    auto id = insert_session(state.db, NewSessionRow{session.task, now, session.ends_at,
                                                     session.locked, extra});
    if (!id) return saving_failed(id.error());
    session.id = *id;

    // The state changes only once both writes have succeeded; any error above leaves no session.
    state.session = std::move(session);
    state.session_focus = 0;
    state.wrap_secs.reset();
    return {};
}

SurfaceActions end_session_core(AppState& state) {
    const std::int64_t total = state.session_focus;
    state.session_focus = 0;
    std::optional<ActiveSession> ended = std::move(state.session);
    // Moving out of an optional leaves it engaged, so the reset is what marks that no session
    // runs.
    state.session.reset();
    if (ended) {
        log_err("end session", close_session_row(state.db, ended->id, now_secs()));
        // Only a session that actually ran leaves a wrap-up, and a negative total shows as 0.
        state.wrap_secs = std::max<std::int64_t>(total, 0);
    }
    // Any end finishes the first-run guide: it only walks through one session.
    if (state.settings.guide) {
        state.settings.guide.reset();
        persist_settings(state.db, state.settings);
    }
    state.guide_banner_shown = false;
    state.nudge_context.reset();
    state.current_target.reset();
    return reset_tracking(state);
}

void push_nudge(AppState& state, Banner kind, std::int64_t value, std::int64_t until,
                SurfaceActions& actions) {
    state.tracking.shown_banner = ShownBanner{kind, value, until};
    actions.push_back(action::Nudge{kind, value});
}

void apply_time(AppState& state, const SurfaceActions& actions) {
    for (const auto& item : actions) {
        if (const auto* nudge = std::get_if<action::Nudge>(&item)) {
            // A drift banner records the target of the latest sample, which nudge_for_task later
            // stores as on task.
            if (nudge->banner == Banner::drift) state.nudge_context = state.current_target;
            continue;
        }
        const auto* time = std::get_if<action::Time>(&item);
        if (time == nullptr || (time->focus_secs <= 0 && time->drift_secs <= 0)) continue;
        // The day the seconds were counted in, even when they are stored on
        // a later one.
        state.unsaved_time.add(day_key(now_secs()), time->focus_secs, time->drift_secs);
        if (time->focus_secs > 0) {
            // Saturates, so a long run of ticks cannot wrap the count negative.
            state.session_focus = saturating_add(state.session_focus, time->focus_secs);
            if (state.session) {
                // The row is given the session's running total, clamped at zero.
                state.unsaved_time.set_session_focus(state.session->id,
                                                     std::max<std::int64_t>(state.session_focus,
                                                                            0));
            }
        }
    }
    // Runs even when no Time came in, so seconds an earlier tick could not store get another try.
    save_unsaved_time(state);
}

void save_unsaved_time(AppState& state) {
    if (state.unsaved_time.empty()) return;
    SavedTime saved = save_time(state.db, state.unsaved_time);
    for (const TimeWriteFailure& failure : saved.failures) {
        // A failure of the session-row statement is logged as "session focus", and any other as
        // "add totals".
        const bool session_row = failure.statement == StatementId::save_session_focus;
        log_line(session_row ? "session focus" : "add totals", failure.error.text());
    }
    // What the store did not take replaces the kept seconds, so seconds already written are not
    // written again.
    state.unsaved_time = std::move(saved.kept);
}

SessionExtra build_session_extra(const ActiveSession& session) {
    return SessionExtra{session.steps, session.cycle, session.allow_only};
}

ActiveSession session_from_row(OpenSessionRow row) {
    // Extras that cannot be read (hand-edited, or from a future version)
    // should not cost the user the session itself: it comes back without them.
    SessionExtra extra;
    if (row.extra) {
        // A failed read leaves extra at its default, so the session comes back without steps,
        // cycle or allow-list.
        if (auto read = read_session_extra(*row.extra)) extra = std::move(*read);
    }
    ActiveSession session;
    session.ends_at = row.ends_at;
    session.task = std::move(row.task);
    session.steps = std::move(extra.steps);
    session.allow_only = std::move(extra.allow_only);
    session.cycle = std::move(extra.cycle);
    session.id = row.id;
    session.started_at = row.started_at;
    session.locked = row.locked;
    return session;
}

StoreResult<RestoredSession> restore_open_session(Store& db, std::int64_t now) {
    auto loaded = read_open_session_row(db);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (!*loaded) return RestoredSession{};
    const OpenSessionRow& row = **loaded;
    // Example without an end: started_at 0 and now 43200 is stale (43200 > 43199), while now 43199
    // is not. With an end, reaching it is enough.
    const bool stale = row.ends_at ? now >= *row.ends_at
                                   : saturating_sub(now, row.started_at) > k_max_open_session_age;
    if (stale) {
        // A failed close is returned, so setup fails rather than going on with the stale row still
        // open.
        if (auto closed = close_session_row(db, row.id, now); !closed) {
            return std::unexpected(std::move(closed.error()));
        }
        return RestoredSession{};
    }
    // A negative stored figure comes back as 0.
    const std::int64_t focus = std::max<std::int64_t>(row.focus_secs, 0);
    return RestoredSession{session_from_row(std::move(**loaded)), focus};
}

}  // namespace harnwick
