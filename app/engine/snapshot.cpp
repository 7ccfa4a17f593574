#include "app/engine/snapshot.h"

#include <algorithm>

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/engine/app_state.h"
#include "app/engine/stop_phrase.h"
#include "app/records/json_record.h"

namespace harnwick {

SessionView session_view(const ActiveSession& session) {
    return SessionView{session.id,     session.task,  session.started_at, session.ends_at,
                       session.locked, session.steps, session.cycle,      session.allow_only};
}

bool extension_connected(const AppState& state, std::int64_t now) {
    std::optional<std::int64_t> latest = state.extension_contact_at;
    if (state.last_tab_report) {
        latest = std::max(latest.value_or(state.last_tab_report->received_at),
                          state.last_tab_report->received_at);
    }
    return latest && now - *latest <= k_extension_fresh_secs;
}

Snapshot build_snapshot(AppState& state) {
    Snapshot out;
    const std::int64_t now = now_secs();
    out.now = now;
    if (state.session) {
        const auto& session = *state.session;
        out.session = session_view(session);
        out.locked = session.locked && session.ends_at && now < *session.ends_at;
        // On task until the first tick has judged the session.
        out.status = state.tracking.status.value_or(FocusStatus::on_task);
        if (session.cycle) out.phase = current_phase(session, now);
        if (stop_phrase_required(state, now)) out.stop_phrase = make_stop_phrase(session.task);
    } else {
        out.status = FocusStatus::no_session;
    }
    const std::string today = day_key(now);
    if (auto stored = ok_or_log("read totals", read_day_totals(state.db, today))) {
        out.today = *stored;
    }
    // Seconds the store could not take yet are the user's all the same.
    const UnsavedTime::Day unsaved = state.unsaved_time.of_day(today);
    out.today.focus_secs = saturating_add(out.today.focus_secs, unsaved.focus_secs);
    out.today.drift_secs = saturating_add(out.today.drift_secs, unsaved.drift_secs);
    out.extension.connected = extension_connected(state, now);
    if (state.last_tab_report) out.extension.browser = state.last_tab_report->browser;
    out.onboarded = state.settings.onboarded;
    out.update_ready = state.update_ready;
    out.shortcut = state.settings.shortcut;
    out.guide = state.settings.guide;
    out.wrap_secs = state.wrap_secs;
    return out;
}

std::string snapshot_json(const Snapshot& snapshot) {
    auto text = write_record(snapshot);
    if (text) return std::move(*text);
    // Every text in the record came in as valid UTF-8, so this is not expected;
    // the pages then keep the record they have. The error's text begins with
    // the record's name already.
    log_line(text.error().text());
    return "null";
}

}  // namespace harnwick
