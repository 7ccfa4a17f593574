#include "app/store/store_checkpoint.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <utility>

namespace harnwick {

namespace {

bool in_wal_mode(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    bool wal = false;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(stmt, 0);
        wal = mode != nullptr && std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    }
    sqlite3_finalize(stmt);
    return wal;
}

}  // namespace

LogCheckpointer::~LogCheckpointer() {
    if (m_db != nullptr) sqlite3_close_v2(m_db);
}

LogCheckpointer::LogCheckpointer(LogCheckpointer&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)) {}

LogCheckpointer& LogCheckpointer::operator=(LogCheckpointer&& other) noexcept {
    if (this != &other) {
        if (m_db != nullptr) sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

StoreResult<CheckpointCount> LogCheckpointer::checkpoint() {
    CheckpointCount count;
    if (m_db == nullptr) return count;
    // Passive: copies the frames no reader still needs and never takes the
    // writer's lock, so a commit of the store's goes on meanwhile.
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                             &count.log_frames, &count.copied_frames);
    if (rc != SQLITE_OK) return std::unexpected(StoreError::of_sqlite(m_db, rc));
    return count;
}

StoreResult<LogCheckpointer> open_checkpointer(const Store& store) {
    if (!store.is_open())
        return std::unexpected(StoreError::program(SQLITE_MISUSE, "the store is not open"));
    const char* file = sqlite3_db_filename(store.handle(), "main");
    if (file == nullptr || *file == '\0') return LogCheckpointer();

    // The store's own VFS, so a store on another file system (one in memory)
    // is reached the same way.
    sqlite3_vfs* vfs = nullptr;
    if (sqlite3_file_control(store.handle(), "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK ||
        vfs == nullptr)
        return std::unexpected(StoreError::program(SQLITE_ERROR,
                                                   "the store's file system is unknown"));

    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (const int rc = sqlite3_open_v2(file, &db, flags, vfs->zName); rc != SQLITE_OK) {
        StoreError error = StoreError::of_sqlite(db, rc);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    }
    LogCheckpointer checkpointer(db);
    // The copy gives way at once to anything that holds the file.
    sqlite3_busy_timeout(db, 0);
    // Reading the journal mode also reads the file's header, without which
    // the connection does not know the file has a log. This connection never
    // writes, so it never copies on its own either.
    if (!in_wal_mode(db)) return LogCheckpointer();
    return checkpointer;
}

}  // namespace harnwick
