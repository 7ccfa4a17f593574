#pragma once
// The state record: the one picture of the program the pages see. It is built
// under the state lock and owns copies of everything, so it can be written and
// sent after the lock is released.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/phase.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"

namespace harnwick {

struct AppState;
struct ActiveSession;
class JsonWriter;

// The running session as the pages see it.
struct SessionView {
    std::int64_t id = 0;
    std::string task;
    std::int64_t started_at = 0;
    std::optional<std::int64_t> ends_at;
    bool locked = false;  // the session's own flag, even past its end
    std::vector<Step> steps;
    std::optional<Cycle> cycle;
    std::optional<AllowList> allow_only;
    bool operator==(const SessionView&) const = default;
};

SessionView session_view(const ActiveSession& session);

struct Snapshot {
    std::optional<SessionView> session;
    bool locked = false;  // locked and before its end, as of `now`
    std::string status;   // "no_session", "on_task", "drifting", "blocked", "away", "break"
    std::int64_t now = 0;
    std::int64_t today_focus_secs = 0;
    std::int64_t today_drift_secs = 0;
    bool extension_connected = false;
    std::optional<std::string> extension_browser;
    bool onboarded = false;
    std::optional<Phase> phase;
    std::optional<std::string> stop_phrase;
    std::optional<std::string> update_ready;
    std::string shortcut;
    std::optional<Guide> guide;
    std::optional<std::int64_t> wrap_secs;
    bool operator==(const Snapshot&) const = default;
};

// The caller holds the state lock. Reads today's totals from the store; a
// store error is logged as "read totals" and shows zeros.
Snapshot build_snapshot(AppState& state);

// Whether the browser extension was heard from within the last 75 seconds.
bool extension_connected(const AppState& state, std::int64_t now);

void serialize_snapshot(const Snapshot& snapshot, JsonWriter& writer);
// The compact JSON text of the record.
std::string snapshot_json(const Snapshot& snapshot);

}  // namespace harnwick
