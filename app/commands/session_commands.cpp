/*
 * Serves the main page's session commands and the read-only state, stats and task-box records.
 * Read-only bodies copy what they need under the lock and write the reply after unlocking.
 * Changing bodies check their input, change the state through the engine or directly, build the
 * snapshot reply and then pass the lock and any window actions to publish_tail.
 */
#include "app/commands/session_commands.h"

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/base/unicode_text.h"
#include "app/engine/session_core.h"
#include "app/engine/snapshot.h"
#include "app/engine/stats.h"
#include "app/engine/stop_phrase.h"
#include "app/records/json_record.h"
#include "app/store/store_settings.h"
#include "app/surfaces/main_window.h"
#include "app/surfaces/publish.h"

namespace harnwick {

std::string task_box_json(const TaskBox& box) {
    JsonWriter w;
    write_json(w, box);
    return writer_text(std::move(w), RecordTraits<TaskBox>::name);
}

CommandResult get_snapshot(CommandContext context) {
    LockedState state = context.state.lock();
    const Snapshot snapshot = build_snapshot(*state);
    // Unlocking before the JSON is written keeps the lock held only for the copy.
    state.unlock();
    return snapshot_reply(snapshot);
}

CommandResult get_stats(CommandContext context) {
    LockedState state = context.state.lock();
    const Stats stats = harnwick::get_stats(*state);
    state.unlock();
    return stats_json(stats);
}

CommandResult start_session(CommandContext context, std::string task,
                            std::optional<std::int64_t> minutes, bool locked,
                            std::optional<SessionOptions> options) {
    // Cleaning and the empty check run before the lock is taken. A task of only spaces, if
    // clean_text reduces it to nothing, is refused here.
    std::string cleaned_task = clean_text(task);
    if (cleaned_task.empty()) return refusal("Name your task to start.");
    SessionExtra cleaned = options ? normalize_session_options(*options) : SessionExtra{};
    // An out-of-range duration is dropped rather than refused. Both 0 and k_max_session_minutes +
    // 1 reach the engine as none.
    if (minutes && (*minutes < 1 || *minutes > k_max_session_minutes)) minutes.reset();

    LockedState state = context.state.lock();
    // The engine may refuse the start, and its text goes to the page unchanged.
    if (auto started = start_session_core(*state, std::move(cleaned_task), minutes, locked,
                                          std::move(cleaned.steps), std::move(cleaned.cycle),
                                          std::move(cleaned.allow_only));
        !started) {
        return refusal(std::move(started.error()));
    }
    SurfaceActions actions;
    // The first-run guide shows its next banner once the user's first
    // session is under way.
    if (state->settings.guide == Guide::task) {
        state->settings.guide = Guide::nudge;
        state->guide_banner_shown = true;
        persist_settings(state->db, state->settings);
        // The banner action is published after the reply snapshot is built, together with any
        // other publishing.
        actions.emplace_back(std::in_place_type<action::Nudge>, Banner::guide_nudge, 0);
    }
    const Snapshot reply = build_snapshot(*state);
    publish_tail(context.app, state, std::move(actions));
    return snapshot_reply(reply);
}

CommandResult end_session(CommandContext context, std::optional<std::string> confirm) {
    LockedState state = context.state.lock();
    // The lock check comes first, so a locked session that has not reached its end is refused
    // whatever confirm holds.
    if (locked_before_end(*state, now_secs())) {
        return refusal(locked_until_message(*state->session->ends_at,
                                            "This session is locked until"));
    }
    // confirm may be none; check_stop_phrase decides whether that passes.
    if (auto passed = check_stop_phrase(*state, confirm); !passed) {
        return refusal(std::move(passed.error()));
    }
    // The actions the engine returns for the ended session are published after the reply snapshot
    // is taken.
    SurfaceActions actions = end_session_core(*state);
    const Snapshot reply = build_snapshot(*state);
    publish_tail(context.app, state, std::move(actions));
    return snapshot_reply(reply);
}

CommandResult toggle_step(CommandContext context, std::uint64_t index) {
    LockedState state = context.state.lock();
    if (!state->session) return refusal("No session is running.");
    ActiveSession& session = *state->session;
    // The Index kind already rules out negatives, so only the upper bound is checked. With 3
    // steps, index 3 is refused.
    if (index >= session.steps.size()) return refusal("That step is gone.");
    Step& step = session.steps[static_cast<std::size_t>(index)];
    // Flips the step, so two calls with the same index restore it.
    step.done = !step.done;
    // The save's outcome goes to log_err and does not change the reply; the step stays toggled in
    // memory either way.
    log_err("save steps",
            save_session_extra(state->db, session.id,
                               serialize_session_extra(build_session_extra(session))));
    const Snapshot reply = build_snapshot(*state);
    publish_tail(context.app, state, {});
    return snapshot_reply(reply);
}

CommandResult get_task_box(CommandContext context) {
    TaskBox box;
    {
        const LockedState state = context.state.lock();
        // Read failures leave last_task none and recent_tasks empty, so the box is still sent.
        box.last_task = ok_or_log("last task", last_task(state->db));
        if (auto tasks = ok_or_log("recent tasks", recent_tasks(state->db, k_recent_task_limit))) {
            box.recent_tasks = std::move(*tasks);
        }
        box.recent_apps = state->recent_apps;
    }
    return task_box_json(box);
}

}  // namespace harnwick
