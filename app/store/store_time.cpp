#include "app/store/store_time.h"

#include <sqlite3.h>

#include <algorithm>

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

StoreResult<void> save_time(Store& store, const UnsavedTime& time) {
    sqlite3* db = store.handle();
    if (db == nullptr)
        return std::unexpected(StoreError::program(SQLITE_MISUSE, "the store is not open"));
    // IMMEDIATE takes the write lock first, so a busy file is waited for here
    // once, and never between two of the writes.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(StoreError::of_sqlite(db, SQLITE_ERROR));
    StoreResult<void> written = [&]() -> StoreResult<void> {
        for (const UnsavedTime::Day& day : time.days) {
            if (auto added = add_daily_totals(store, day.day, day.focus_secs, day.drift_secs);
                !added)
                return added;
        }
        for (const UnsavedTime::SessionFocus& session : time.sessions) {
            if (auto saved = save_session_focus(store, session.id, session.focus_secs); !saved)
                return saved;
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return std::unexpected(StoreError::of_sqlite(db, SQLITE_ERROR));
        return {};
    }();
    // A failed write or commit may leave the transaction open (a full disk
    // rolls it back by itself, a busy commit does not); nothing of it stays.
    if (!written && sqlite3_get_autocommit(db) == 0)
        static_cast<void>(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr));
    return written;
}

}  // namespace harnwick
