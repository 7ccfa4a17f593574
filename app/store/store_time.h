#pragma once
// The seconds the poll tick counts, on their way into the store. What a busy
// or full file cannot take is kept by the caller and offered again with the
// next tick's seconds, so no counted second is lost or stored twice; a write
// that can never go in holds back neither the other writes nor the next ticks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/store.h"

namespace harnwick {

// Seconds counted but not yet stored: what each day gained, and the focused
// seconds so far of each session row that changed. A day's seconds stay with
// the day they were counted in; a session's figure is its whole total, so a
// later one replaces an earlier one.
struct UnsavedTime {
    struct Day {
        std::string day;
        std::int64_t focus_secs = 0;
        std::int64_t drift_secs = 0;
        bool operator==(const Day&) const = default;
    };
    struct SessionFocus {
        std::int64_t id = 0;
        std::int64_t focus_secs = 0;
        bool operator==(const SessionFocus&) const = default;
    };
    std::vector<Day> days;
    std::vector<SessionFocus> sessions;

    bool empty() const { return days.empty() && sessions.empty(); }
    // Adds seconds to the day's entry, making it when needed.
    void add(std::string_view day, std::int64_t focus_secs, std::int64_t drift_secs);
    // The seconds kept for `day`; zero when none.
    Day of_day(std::string_view day) const;
    // The session row's latest total, replacing an earlier one.
    void set_session_focus(std::int64_t id, std::int64_t focus_secs);
    bool operator==(const UnsavedTime&) const = default;
};

// A write of `save_time` that failed: the statement it stopped (the day's
// totals or the session row's focus) and why. A failure of the transaction
// around the writes stops the first of them.
struct TimeWriteFailure {
    StatementId statement;
    StoreError error;
};

struct SavedTime {
    // What is to be offered again: every write still wanted when the file could
    // not take them for now, nothing when they went in.
    UnsavedTime kept;
    // Every failure met, in order; empty when everything went in.
    std::vector<TimeWriteFailure> failures;
};

// Adds every day's seconds of `time` to its totals and writes every session
// row's focused seconds, in one transaction. A failure that waiting may cure
// (another connection holding the file, a full disk, an I/O error) takes the
// whole transaction back and keeps every write for the next offer. A write
// that fails for good (a table that is gone, a trigger or a constraint raising
// an error) is dropped, and the others go in without it, in a transaction
// begun again. Another connection holding the file is waited for once, at the
// start, up to the busy timeout.
SavedTime save_time(Store& store, const UnsavedTime& time);

}  // namespace harnwick
