/*
 * Builds the store's error values: a program error repeats its code as primary and extended, while
 * a SQLite error takes its codes and message from the connection.
 */
#include "app/store/store_error.h"

#include <sqlite3.h>

#include <utility>

namespace harnwick {

StoreError StoreError::program(int code, std::string message) {
    return StoreError{Origin::program, code, code, std::move(message)};
}

StoreError StoreError::of_sqlite(sqlite3* db, int rc) {
    // The low byte is the primary code: SQLITE_IOERR_READ (266) masks to SQLITE_IOERR (10).
    if (db == nullptr) return StoreError{Origin::sqlite, rc & 0xff, rc, sqlite3_errstr(rc)};
    const int extended = sqlite3_extended_errcode(db);
    return StoreError{Origin::sqlite, extended & 0xff, extended, sqlite3_errmsg(db)};
}

std::string StoreError::text() const {
    if (!message.empty()) return message;
    return sqlite3_errstr(extended_code);
}

}  // namespace harnwick
