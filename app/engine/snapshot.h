#pragma once
// The state record: the one picture of the program the pages see. It is built
// under the state lock and owns copies of everything, so it can be written and
// sent after the lock is released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/engine/focus_status.h"
#include "app/engine/phase.h"
#include "app/records/json_record.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"
#include "app/store/store.h"

namespace harnwick {

struct AppState;
struct ActiveSession;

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

// The browser extension's link.
struct ExtensionLink {
    bool connected = false;
    std::optional<std::string> browser;  // of the last accepted tab report
    bool operator==(const ExtensionLink&) const = default;
};

struct Snapshot {
    std::optional<SessionView> session;
    bool locked = false;  // locked and before its end, as of `now`
    FocusStatus status = FocusStatus::no_session;
    std::int64_t now = 0;
    DayTotals today;
    ExtensionLink extension;
    bool onboarded = false;
    std::optional<Phase> phase;
    std::optional<std::string> stop_phrase;
    std::optional<std::string> update_ready;
    std::string shortcut;
    std::optional<Guide> guide;
    std::optional<std::int64_t> wrap_secs;
    bool operator==(const Snapshot&) const = default;
};

// The caller holds the state lock. Reads today's totals from the store, with
// the seconds still waiting to be stored; a store error is logged as "read
// totals" and shows only those.
Snapshot build_snapshot(AppState& state);

// A tab report or a contact from the browser extension counts while it is at
// most this many seconds old: the report speaks for its browser window, and
// the extension shows as linked.
inline constexpr std::int64_t k_extension_fresh_secs = 75;

// Whether the browser extension was heard from within k_extension_fresh_secs.
bool extension_connected(const AppState& state, std::int64_t now);

// The compact JSON text of the record.
std::string snapshot_json(const Snapshot& snapshot);

template <>
struct RecordTraits<SessionView> {
    static constexpr std::string_view name = "session";
    static constexpr auto fields = std::tuple{
        field("id", &SessionView::id),
        field("task", &SessionView::task),
        field("started_at", &SessionView::started_at),
        field("ends_at", &SessionView::ends_at, WhenMissing::none),
        field("locked", &SessionView::locked),
        field("steps", &SessionView::steps),
        field("cycle", &SessionView::cycle, WhenMissing::none),
        field("allow_only", &SessionView::allow_only, WhenMissing::none),
    };
    static SessionView base() { return {}; }
};

template <>
struct RecordTraits<DayTotals> {
    static constexpr std::string_view name = "today";
    static constexpr auto fields = std::tuple{
        field("focus_secs", &DayTotals::focus_secs),
        field("drift_secs", &DayTotals::drift_secs),
    };
    static DayTotals base() { return {}; }
};

template <>
struct RecordTraits<ExtensionLink> {
    static constexpr std::string_view name = "extension";
    static constexpr auto fields = std::tuple{
        field("connected", &ExtensionLink::connected),
        field("browser", &ExtensionLink::browser, WhenMissing::none),
    };
    static ExtensionLink base() { return {}; }
};

template <>
struct RecordTraits<Snapshot> {
    static constexpr std::string_view name = "state";
    static constexpr auto fields = std::tuple{
        field("session", &Snapshot::session, WhenMissing::none),
        field("locked", &Snapshot::locked),
        field("status", &Snapshot::status),
        field("now", &Snapshot::now),
        field("today", &Snapshot::today),
        field("extension", &Snapshot::extension),
        field("onboarded", &Snapshot::onboarded),
        field("phase", &Snapshot::phase, WhenMissing::none),
        field("stop_phrase", &Snapshot::stop_phrase, WhenMissing::none),
        field("update_ready", &Snapshot::update_ready, WhenMissing::none),
        field("shortcut", &Snapshot::shortcut),
        field("guide", &Snapshot::guide, WhenMissing::none),
        field("wrap_secs", &Snapshot::wrap_secs, WhenMissing::none),
    };
    static Snapshot base() { return {}; }
};

}  // namespace harnwick
