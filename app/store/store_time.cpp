#include "app/store/store_time.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <optional>

#include "app/base/clock.h"

namespace harnwick {

void UnsavedTime::add(std::string_view day, std::int64_t focus, std::int64_t drift) {
    auto found =
        std::find_if(days.begin(), days.end(), [&](const Day& entry) { return entry.day == day; });
    if (found == days.end()) found = days.insert(days.end(), Day{std::string(day), 0, 0});
    found->focus_secs = saturating_add(found->focus_secs, focus);
    found->drift_secs = saturating_add(found->drift_secs, drift);
}

UnsavedTime::Day UnsavedTime::of_day(std::string_view day) const {
    for (const Day& entry : days)
        if (entry.day == day) return entry;
    return Day{std::string(day), 0, 0};
}

void UnsavedTime::set_session_focus(std::int64_t id, std::int64_t focus) {
    for (SessionFocus& entry : sessions) {
        if (entry.id == id) {
            entry.focus_secs = focus;
            return;
        }
    }
    sessions.push_back(SessionFocus{id, focus});
}

namespace {

// Whether waiting may cure a failure; any other fails the same way every time.
bool may_pass(const StoreError& error) {
    switch (error.code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_FULL:
        case SQLITE_IOERR: return true;
        default: return false;
    }
}

StoreResult<void> run(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(StoreError::of_sqlite(db, SQLITE_ERROR));
    return {};
}

StatementId first_statement(const UnsavedTime& time) {
    return time.days.empty() ? StatementId::save_session_focus : StatementId::add_daily_totals;
}

// The first write of `time` that failed: its statement, its place in that
// statement's list, and why.
struct FailedWrite {
    TimeWriteFailure failure;
    std::size_t index = 0;
};

std::optional<FailedWrite> write_all(Store& store, const UnsavedTime& time) {
    for (std::size_t i = 0; i < time.days.size(); ++i) {
        const UnsavedTime::Day& day = time.days[i];
        if (auto added = add_daily_totals(store, day.day, day.focus_secs, day.drift_secs); !added)
            return FailedWrite{{StatementId::add_daily_totals, std::move(added.error())}, i};
    }
    for (std::size_t i = 0; i < time.sessions.size(); ++i) {
        const UnsavedTime::SessionFocus& session = time.sessions[i];
        if (auto saved = save_session_focus(store, session.id, session.focus_secs); !saved)
            return FailedWrite{{StatementId::save_session_focus, std::move(saved.error())}, i};
    }
    return std::nullopt;
}

template <typename List>
void drop(List& list, std::size_t index) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

SavedTime save_time(Store& store, const UnsavedTime& time) {
    SavedTime out;
    sqlite3* db = store.handle();
    if (db == nullptr) {
        out.failures.push_back({first_statement(time),
                                StoreError::program(SQLITE_MISUSE, "the store is not open")});
        return out;
    }
    // A write that fails for good is dropped and the transaction starts again
    // with the others, so this ends after at most one round per write; the
    // usual tick, where everything goes in, pays for nothing more.
    UnsavedTime wanted = time;
    while (!wanted.empty()) {
        // IMMEDIATE takes the write lock first, so a busy file is waited for
        // here once, and never between two of the writes.
        if (auto begun = run(db, "BEGIN IMMEDIATE"); !begun) {
            out.failures.push_back({first_statement(wanted), std::move(begun.error())});
            if (may_pass(out.failures.back().error)) out.kept = std::move(wanted);
            return out;
        }
        const std::optional<FailedWrite> failed = write_all(store, wanted);
        StoreResult<void> committed;
        if (!failed) {
            committed = run(db, "COMMIT");
            if (committed) return out;
        }
        // Nothing of a failed round stays. A full disk or a trigger's
        // RAISE(ROLLBACK) may have ended the transaction already; a busy
        // commit leaves it open.
        if (sqlite3_get_autocommit(db) == 0) static_cast<void>(run(db, "ROLLBACK"));
        out.failures.push_back(failed ? failed->failure
                                      : TimeWriteFailure{first_statement(wanted),
                                                         std::move(committed.error())});
        if (may_pass(out.failures.back().error)) {
            out.kept = std::move(wanted);
            return out;
        }
        // A commit that fails for good is no one write's fault: all is lost.
        if (!failed) return out;
        if (failed->failure.statement == StatementId::add_daily_totals)
            drop(wanted.days, failed->index);
        else
            drop(wanted.sessions, failed->index);
    }
    return out;
}

}  // namespace harnwick
