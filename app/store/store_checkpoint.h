#pragma once
// Copying the write-ahead log back into the database file, away from the
// state lock.
//
// Copying the log flushes both files to disk, which can take milliseconds on
// a busy machine. Left to SQLite, the copy runs inside whichever commit
// crosses the log's size limit, and so inside the state lock that every
// command of the pages waits for. The store's own connection therefore only
// copies when the log has grown far past what this checkpointer lets it
// reach; the poll thread copies it every minute, outside the lock, through a
// second connection of its own.

#include <cstdint>

#include "app/store/store.h"
#include "app/store/store_error.h"

struct sqlite3;

namespace harnwick {

// The log size, in pages, at which the store's own connection copies the
// log after all: a bound for when the checkpointer cannot run.
inline constexpr int k_store_autocheckpoint_pages = 10000;

struct CheckpointCount {
    int log_frames = 0;     // frames in the log before the copy
    int copied_frames = 0;  // frames now in the database file
};

class LogCheckpointer {
public:
    // A checkpointer with nothing to copy: checkpoint() does nothing.
    LogCheckpointer() = default;
    explicit LogCheckpointer(sqlite3* db) : m_db(db) {}
    ~LogCheckpointer();
    LogCheckpointer(LogCheckpointer&& other) noexcept;
    LogCheckpointer& operator=(LogCheckpointer&& other) noexcept;
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

    bool is_open() const { return m_db != nullptr; }

    // Copies what it can of the log without waiting for, or holding up, the
    // store's connection; the store starts the log afresh at its next commit
    // once all of it is copied.
    StoreResult<CheckpointCount> checkpoint();

private:
    sqlite3* m_db = nullptr;
};

// A checkpointer on the file `store` has open, for use on one other thread.
// A store in rollback mode, or on no file, has no log: the checkpointer then
// does nothing. Call it while the store may be used (under the state lock).
StoreResult<LogCheckpointer> open_checkpointer(const Store& store);

}  // namespace harnwick
