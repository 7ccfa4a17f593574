#pragma once
// Everything the running program knows between two events, and the one lock
// around it. Setup builds one AppState, wraps it in an AppStateLock and hands
// it to the shell; from then on every thread reaches it only through lock().
//
// Nothing that touches a window, the tray or an event runs while the lock is
// held: operations queue SurfaceAction values instead and the publish tail
// carries them out after unlocking. state_lock_held_by_this_thread() lets the
// code on that side of the line check it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/surface_action.h"
#include "app/engine/tracking.h"
#include "app/platform.h"
#include "app/records/catalog.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"
#include "app/rules/on_task_cache.h"
#include "app/rules/target.h"
#include "app/store/store.h"
#include "app/store/store_time.h"

namespace harnwick {

// The running focus session.
struct ActiveSession {
    std::optional<std::int64_t> ends_at;  // none: open, or cycled without a round count
    std::string task;                     // never empty
    std::vector<Step> steps;
    std::optional<AllowList> allow_only;
    std::optional<Cycle> cycle;
    std::int64_t id = 0;  // its sessions row
    std::int64_t started_at = 0;
    bool locked = false;  // only together with ends_at

    bool operator==(const ActiveSession&) const = default;
};

// The latest tab report the browser bridge accepted. Lives in memory only.
struct LastTabReport {
    std::string browser;
    std::string url;
    std::string title;
    std::int64_t received_at = 0;
    bool operator==(const LastTabReport&) const = default;
};

struct AppState {
    // Tracking of the running session; reset_tracking puts it back.
    SessionTracking tracking;

    std::optional<std::int64_t> extension_contact_at;
    // Focused seconds of the session that just ended, for the wrap-up view.
    std::optional<std::int64_t> wrap_secs;
    std::optional<ActiveSession> session;
    Catalog catalog;
    OnTaskCache on_task_marks;
    Settings settings;
    std::string pair_token;
    // Executables recently in front, newest first, at most 12.
    std::vector<std::string> recent_apps;
    std::optional<LastTabReport> last_tab_report;
    // What the last drift nudge was about.
    std::optional<Target> nudge_context;
    // The target of the latest classified sample.
    std::optional<Target> current_target;
    // Version of a downloaded update waiting to be installed.
    std::optional<std::string> update_ready;
    // The last "%Y-%m-%d" whose scheduled session was started.
    std::optional<std::string> schedule_fired;
    Store db;
    // Focused seconds of the running session so far.
    std::int64_t session_focus = 0;
    // Seconds counted while the store could not take them (another program
    // holding the file, a full disk); they go in with the next write.
    UnsavedTime unsaved_time;
    std::optional<std::uint16_t> bridge_port;
    bool guide_banner_shown = false;
    // An update is being installed, and the program restarts once it is in:
    // no scheduled session starts meanwhile, as the restart would cut it short.
    bool installing_update = false;
};

// Whether the calling thread holds the state lock (of any AppStateLock).
bool state_lock_held_by_this_thread();

class AppStateLock;

// The state while the lock is held. It stays on the thread that took it; the
// lock goes when it does, or earlier with unlock().
//
// A holder that fails (an exception leaves the scope) while holding the lock
// may have changed the state halfway. Nothing can tell which members are
// still sound, and carrying on would publish and store a half-made state, so
// the program stops there with a message on the standard error stream rather
// than handing the state to the next taker.
class LockedState {
public:
    ~LockedState();
    LockedState(const LockedState&) = delete;
    LockedState& operator=(const LockedState&) = delete;

    AppState& operator*() const { return *m_state; }
    AppState* operator->() const { return m_state; }

    // Releases the lock early (the publish tail); the guard is empty after.
    void unlock();
    bool owns_lock() const { return m_owner != nullptr; }

private:
    friend class AppStateLock;
    explicit LockedState(AppStateLock& owner);

    AppStateLock* m_owner;
    AppState* m_state;
    int m_uncaught_at_entry;
};

class AppStateLock {
public:
    explicit AppStateLock(AppState state);
    AppStateLock(const AppStateLock&) = delete;
    AppStateLock& operator=(const AppStateLock&) = delete;

    // Waits for the lock. Taking it again on a thread that already holds it
    // would wait for ever; the program stops with a message instead.
    LockedState lock();

private:
    friend class LockedState;
    void release();

    std::mutex m_mutex;
    std::atomic<std::thread::id> m_holder{};
    AppState m_state;
};

}  // namespace harnwick
