#include "app/engine/snapshot.h"

#include <algorithm>

#include "app/engine/app_state.h"
#include "app/base/clock.h"
#include "app/records/json_record.h"
#include "app/base/log.h"
#include "app/engine/stop_phrase.h"

namespace harnwick {
namespace {

// A report or a contact at most this old keeps the extension shown as linked.
constexpr std::int64_t extension_fresh_secs = 76;

void optional_int(JsonWriter& w, const std::optional<std::int64_t>& value) {
    if (value) {
        w.integer(*value);
    } else {
        w.null();
    }
}

void optional_text(JsonWriter& w, const std::optional<std::string>& value) {
    if (value) {
        w.string(*value);
    } else {
        w.null();
    }
}

void serialize_session_view(JsonWriter& w, const SessionView& view) {
    w.begin_object();
    w.key("id");
    w.integer(view.id);
    w.key("task");
    w.string(view.task);
    w.key("started_at");
    w.integer(view.started_at);
    w.key("ends_at");
    optional_int(w, view.ends_at);
    w.key("locked");
    w.boolean(view.locked);
    serialize_steps_field(w, view.steps);
    serialize_cycle_field(w, view.cycle);
    serialize_allow_only_field(w, view.allow_only);
    w.end_object();
}

}  // namespace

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
    return latest && now - *latest < extension_fresh_secs;
}

Snapshot build_snapshot(AppState& state) {
    Snapshot out;
    const std::int64_t now = now_secs();
    out.now = now;
    if (state.session) {
        const auto& session = *state.session;
        out.session = session_view(session);
        out.locked = session.locked && session.ends_at && now < *session.ends_at;
        out.status = state.status ? std::string(focus_status_name(*state.status)) : "on_task";
        if (session.cycle) out.phase = current_phase(session, now);
        if (stop_phrase_required(state, now)) out.stop_phrase = make_stop_phrase(session.task);
    } else {
        out.status = "no_session";
    }
    if (auto today = ok_or_log("read totals", read_day_totals(state.db, day_key(now)))) {
        out.today_focus_secs = today->focus_secs;
        out.today_drift_secs = today->drift_secs;
    }
    out.extension_connected = extension_connected(state, now);
    if (state.last_tab_report) out.extension_browser = state.last_tab_report->browser;
    out.onboarded = state.settings.onboarded;
    out.update_ready = state.update_ready;
    out.shortcut = state.settings.shortcut;
    out.guide = state.settings.guide;
    out.wrap_secs = state.wrap_secs;
    return out;
}

void serialize_snapshot(const Snapshot& snapshot, JsonWriter& w) {
    w.begin_object();
    w.key("session");
    if (snapshot.session) {
        serialize_session_view(w, *snapshot.session);
    } else {
        w.null();
    }
    w.key("locked");
    w.boolean(snapshot.locked);
    w.key("status");
    w.string(snapshot.status);
    w.key("now");
    w.integer(snapshot.now);
    w.key("today");
    w.begin_object();
    w.key("focus_secs");
    w.integer(snapshot.today_focus_secs);
    w.key("drift_secs");
    w.integer(snapshot.today_drift_secs);
    w.end_object();
    w.key("extension");
    w.begin_object();
    w.key("connected");
    w.boolean(snapshot.extension_connected);
    w.key("browser");
    optional_text(w, snapshot.extension_browser);
    w.end_object();
    w.key("onboarded");
    w.boolean(snapshot.onboarded);
    w.key("phase");
    if (snapshot.phase) {
        serialize_phase(*snapshot.phase, w);
    } else {
        w.null();
    }
    w.key("stop_phrase");
    optional_text(w, snapshot.stop_phrase);
    w.key("update_ready");
    optional_text(w, snapshot.update_ready);
    w.key("shortcut");
    w.string(snapshot.shortcut);
    serialize_guide_field(w, snapshot.guide);
    w.key("wrap_secs");
    optional_int(w, snapshot.wrap_secs);
    w.end_object();
}

std::string snapshot_json(const Snapshot& snapshot) {
    JsonWriter writer;
    serialize_snapshot(snapshot, writer);
    auto text = std::move(writer).finish("state");
    if (text) return std::move(*text);
    // Every text in the record came in as valid UTF-8, so this is not expected;
    // the pages then keep the record they have.
    log_line("state", text.error().text());
    return "null";
}

}  // namespace harnwick
