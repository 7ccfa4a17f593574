#pragma once
// The error value of every store operation. It carries what SQLite reports
// (primary and extended result code, message) and says whether the failure
// came from SQLite at all: the start-up recovery only sets a file aside when
// SQLite itself found it unreadable, never for a fault on our side such as a
// path that cannot be handed to SQLite.

#include <cstdint>
#include <expected>
#include <string>

struct sqlite3;

namespace harnwick {

struct StoreError {
    enum class Origin : std::uint8_t { sqlite, program };

    Origin origin = Origin::sqlite;
    int code = 1;           // primary result code (SQLITE_ERROR unless told)
    int extended_code = 1;  // extended result code
    std::string message;    // SQLite's message; may be empty

    // An error on our side of the SQLite API (bad path, unexpected column type,
    // a failed file move during recovery, a store refused as read-only).
    static StoreError program(int code, std::string message);
    // What SQLite reports for the last call on `db` that failed; without a
    // connection (an open that could not make one), the code `rc` alone.
    static StoreError of_sqlite(sqlite3* db, int rc);

    // The text that log lines and user-facing messages show: the message, or
    // SQLite's description of the code when there is no message.
    std::string text() const;
};

template <typename T>
using StoreResult = std::expected<T, StoreError>;

}  // namespace harnwick
