/*
 * Runs one poll tick over the shared app state. poll_tick takes the state lock, runs run_poll_tick
 * and hands the resulting actions to publish_tail when the outcome asks for it. Without a session,
 * run_poll_tick may start a scheduled one. With a session, it either advances a drawn guide step,
 * or samples the idle time and the window in front, judges that window and moves the status.
 * Either way it then accounts time, and ends the session when a SessionOver action appeared.
 */
#include "app/poll/poll_tick.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/engine/snapshot.h"
#include "app/platform.h"
#include "app/poll/poll_rules.h"
#include "app/poll/poll_status.h"
#include "app/poll/scheduled_start.h"
#include "app/rules/target.h"
#include "app/rules/verdict.h"
#include "app/shell.h"
#include "app/surfaces/publish.h"

namespace harnwick {
namespace {

// An empty optional equals neither value, so no guide step means false.
bool is_drawn_guide(const std::optional<Guide>& guide) {
    return guide == Guide::nudge || guide == Guide::break_;
}

// The target of a window, from the latest tab report when it speaks for this
// browser window, else from the window's own title.
struct ClassifiedWindow {
    Target target;
    bool from_report = false;
    std::int64_t report_age = 0;
};

// The tab report wins only if it exists, the sample's executable is a listed browser, the report
// is at most k_extension_fresh_secs old, and both browser and tab title match; otherwise
// report_age stays 0.
ClassifiedWindow classify_window(const AppState& state, const ForegroundSample& sample,
                                 std::int64_t now) {
    if (state.last_tab_report && list_contains(state.catalog.browsers, sample.exe)) {
        const LastTabReport& report = *state.last_tab_report;
        const std::int64_t age = elapsed_secs(report.received_at, now);
        if (age <= k_extension_fresh_secs && browser_window_matches(report.browser, sample.exe) &&
            tab_title_matches(report.title, sample.title)) {
            return {classify_url(state.catalog, sample.exe, report.url, report.title), true, age};
        }
    }
    return {classify_app(state.catalog, sample.exe, sample.title), false, 0};
}

JudgedSample judge_foreground(AppState& state, Platform& platform, const ActiveSession& session,
                              std::int64_t now) {
    JudgedSample judged{Verdict{verdict::Neutral{}}, 0, std::nullopt, false};
    const std::optional<ForegroundSample> sample = platform.sample_foreground();
    if (!sample) return judged;
    judged.window = sample->window;
    // The program's own window returns before remember_recent_app and classification, so it never
    // enters recent apps or current_target.
    if (sample->pid == platform.current_process_id()) {
        judged.verdict = verdict::OwnWindow{};
        return judged;
    }
    remember_recent_app(state.recent_apps, sample->exe, state.catalog.neutral_apps);
    ClassifiedWindow classified = classify_window(state, *sample, now);
    judged.verdict = judge_target(state.db, state.catalog, state.settings.blocks,
                                  session.allow_only, state.on_task_marks, session.task,
                                  classified.target);
    // True only for a Blocked verdict on a host target taken from a tab report no older than
    // k_extension_block_age_secs.
    judged.extension_blocks = classified.from_report &&
                              classified.report_age <= k_extension_block_age_secs &&
                              classified.target.host.has_value() &&
                              std::holds_alternative<verdict::Blocked>(judged.verdict);
    // Copied into state before the target is moved into the result.
    state.current_target = classified.target;
    judged.target = std::move(classified.target);
    return judged;
}

std::uint32_t idle_now(const AppState& state, Platform& platform) {
    std::uint32_t idle = platform.idle_seconds();
    // Only an idle user is asked about media: a video or a call keeps them present.
    if (std::uint64_t{idle} >= idle_threshold(state.settings.idle_after_secs) &&
        state.settings.count_media_active) {
        const auto playing = platform.media_playing();
        // An unknown media state (empty optional) leaves the idle seconds as measured.
        if (playing && *playing) idle = 0;
    }
    return idle;
}

bool holds_session_over(const SurfaceActions& actions) {
    return std::any_of(actions.begin(), actions.end(), [](const SurfaceAction& a) {
        return std::holds_alternative<action::SessionOver>(a);
    });
}

}  // namespace

TickOutcome run_poll_tick(AppState& state, Platform& platform) {
    // Taken before any scheduled start or end, so a session that ends during this tick still gets
    // published.
    const bool had_session = state.session.has_value();
    TickOutcome outcome;
    if (!state.session && state.settings.onboarded && !state.settings.guide) {
        outcome.actions = try_scheduled_start(state);
    }
    if (state.session) {
        // The tick functions work on a copy of the session as it stood when the tick began.
        const ActiveSession session = *state.session;
        const std::int64_t now = now_secs();
        SurfaceActions actions;
        if (is_drawn_guide(state.settings.guide)) {
            guide_tick(state, session, *state.settings.guide, now, actions);
        } else {
            const std::uint32_t idle = idle_now(state, platform);
            const JudgedSample sample = judge_foreground(state, platform, session, now);
            status_tick(state, session, sample, idle, now, actions);
        }
        // Runs for guide and status ticks alike, and before end_session_core, so the seconds up to
        // the end are counted first.
        apply_time(state, actions);
        if (holds_session_over(actions)) {
            // The end actions follow the tick's own actions in the outcome.
            for (auto& a : end_session_core(state)) actions.push_back(std::move(a));
        }
        for (auto& a : actions) outcome.actions.push_back(std::move(a));
    } else {
        // Seconds of a session that ended while the store could not take them.
        save_unsaved_time(state);
    }
    // A session that ended this tick publishes even with no actions; with no session before or
    // after and no actions, nothing is published.
    outcome.publish = had_session || state.session.has_value() || !outcome.actions.empty();
    return outcome;
}

void poll_tick(const App& app) {
    // Setup hands the state over before it starts this thread; without it
    // there is nothing to tick.
    const std::shared_ptr<AppStateLock> shared = app.shell.kept().state.get();
    if (!shared) return;
    LockedState locked = shared->lock();
    TickOutcome outcome = run_poll_tick(*locked, app.platform);
    // The lock guard itself is passed on with the actions.
    if (outcome.publish) publish_tail(app, locked, std::move(outcome.actions));
}

}  // namespace harnwick
