/*
 * Handlers for the nudge banner, the block overlay, the guide banners and the wrap-up each take
 * the state lock, change the state and queue SurfaceActions, then hand the lock and the actions to
 * publish_tail. The window commands at the end take no lock: they call the shell directly and drop
 * its result. clear_drift_nudge is the step both drift-nudge answers share.
 */
#include "app/commands/surface_commands.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/engine/snapshot.h"
#include "app/engine/tracking.h"
#include "app/rules/on_task_cache.h"
#include "app/rules/target.h"
#include "app/rules/task_words.h"
#include "app/store/store_settings.h"
#include "app/surfaces/main_window.h"
#include "app/surfaces/publish.h"

namespace harnwick {

SurfaceActions clear_drift_nudge(AppState& state) {
    // Both drift-nudge answers end here, so the drift run closes whichever button was pressed, and
    // the status reads on_task until the next tick judges again.
    end_drift_run(state.tracking);
    state.tracking.status = FocusStatus::on_task;
    SurfaceActions actions;
    hide_drift_banner(state.tracking, actions);
    return actions;
}

CommandResult nudge_back(CommandContext context) {
    LockedState state = context.state.lock();
    SurfaceActions actions;
    // The window stays remembered: a second press minimizes it again.
    if (const auto window = state->tracking.drift_window) {
        actions.emplace_back(std::in_place_type<action::Minimize>, *window);
    }
    // Cleared so that a later "This is for my task" press finds no target and stores no decision.
    state->nudge_context.reset();
    // The Minimize stays ahead of the banner's hide actions in the list.
    std::ranges::move(clear_drift_nudge(*state), std::back_inserter(actions));
    publish_tail(context.app, state, std::move(actions));
    return null_reply();
}

CommandResult nudge_for_task(CommandContext context) {
    LockedState state = context.state.lock();
    // Taken out in every case, so a second press stores nothing again.
    const std::optional<Target> target = std::exchange(state->nudge_context, std::nullopt);
    // Without a running session there is no task to key the decision on, so nothing is stored, but
    // the nudge is still cleared below.
    if (state->session && target) {
        const std::string task_key = normalize_text(state->session->task);
        const std::string key = target_key(*target);
        // A store failure is only logged: the in-memory mark below is still added, and the banner
        // still comes down.
        log_err("save decision", upsert_decision(state->db, task_key, key, DecisionVerdict::on_task,
                                                 "user", now_secs()));
        remember_user_decision(state->on_task_marks, task_key, key);
    }
    SurfaceActions actions = clear_drift_nudge(*state);
    publish_tail(context.app, state, std::move(actions));
    return null_reply();
}

CommandResult block_back(CommandContext context) {
    LockedState state = context.state.lock();
    SurfaceActions actions;
    // Unlike nudge_back, the window is taken out here, so a second press minimizes nothing.
    if (const auto window = std::exchange(state->tracking.block_window, std::nullopt)) {
        actions.emplace_back(std::in_place_type<action::Minimize>, *window);
    }
    hide_block(state->tracking, actions);
    // In the tail, so that the main window comes up after the browser went
    // down and the overlay with it, and keeps the focus.
    actions.emplace_back(std::in_place_type<action::ShowMain>);
    publish_tail(context.app, state, std::move(actions));
    return null_reply();
}

CommandResult guide_advance(CommandContext context) {
    LockedState state = context.state.lock();
    SurfaceActions actions;
    // Any other guide value, none included, changes nothing, and publish_tail still runs with an
    // empty list.
    if (state->settings.guide == Guide::nudge) {
        state->settings.guide = Guide::break_;
        state->guide_banner_shown = true;
        state->tracking.status = FocusStatus::break_;
        persist_settings(state->db, state->settings);
        actions.emplace_back(std::in_place_type<action::Nudge>, Banner::guide_break, 0);
    } else if (state->settings.guide == Guide::break_) {
        state->settings.guide.reset();
        state->guide_banner_shown = false;
        state->tracking.status = FocusStatus::on_task;
        persist_settings(state->db, state->settings);
        actions.emplace_back(std::in_place_type<action::HideNudge>);
    }
    publish_tail(context.app, state, std::move(actions));
    return null_reply();
}

CommandResult dismiss_wrap(CommandContext context) {
    LockedState state = context.state.lock();
    state->wrap_secs.reset();
    // The snapshot is built under the lock after wrap_secs is cleared, so the reply already shows
    // no wrap-up.
    const Snapshot reply = build_snapshot(*state);
    publish_tail(context.app, state, {});
    return snapshot_reply(reply);
}

CommandResult resize_main(CommandContext context, double width, double height) {
    // std::clamp keeps a NaN as it is; JSON has none, but a size must be a size.
    const auto clamped = [](double value, double low, double high) {
        // Example: width 1000 gives 900 and 100 gives 240; NaN fails the >= test and also gives
        // 240.
        return value >= low ? std::min(value, high) : low;
    };
    (void)context.app.shell.set_window_logical_size(k_main_label, clamped(width, 240, 900),
                                                    clamped(height, 60, 900));
    return null_reply();
}

CommandResult hide_main(CommandContext context) {
    (void)context.app.shell.hide_window(k_main_label);
    return null_reply();
}

CommandResult quit_app(CommandContext context) {
    auto allowed = quit_guard(context.app);
    // The guard's text goes back to the page as the refusal.
    if (!allowed) return refusal(std::move(allowed.error()));
    return null_reply();
}

}  // namespace harnwick
