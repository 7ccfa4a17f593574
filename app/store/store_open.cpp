// Opening the database: flags, journal, schema, migrations, integrity check,
// and the start-up recovery of an unreadable file.

#include <sqlite3.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <system_error>
#include <utility>

#include "app/base/ascii_text.h"
#include "app/base/log.h"
#include "app/store/private_files.h"
#include "app/store/store.h"
#include "app/store/store_checkpoint.h"

namespace harnwick {

namespace {

// Every statement creates its table only when it is missing, so the batch runs
// on every open without touching existing data.
constexpr const char* schema_batch =
    "CREATE TABLE IF NOT EXISTS decisions (\n"
    "  task_key TEXT NOT NULL,\n"
    "  target_key TEXT NOT NULL,\n"
    "  verdict TEXT NOT NULL,\n"
    "  source TEXT NOT NULL,\n"
    "  updated_at INTEGER NOT NULL,\n"
    "  PRIMARY KEY (task_key, target_key)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS daily_totals (\n"
    "  day TEXT PRIMARY KEY,\n"
    "  focus_secs INTEGER NOT NULL DEFAULT 0,\n"
    "  drift_secs INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS sessions (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  task TEXT NOT NULL,\n"
    "  started_at INTEGER NOT NULL,\n"
    "  ends_at INTEGER,\n"
    "  locked INTEGER NOT NULL,\n"
    "  ended_at INTEGER\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS settings (\n"
    "  key TEXT PRIMARY KEY,\n"
    "  value TEXT NOT NULL\n"
    ");";

// The columns added after the first release, in the order they were added, so
// that a file of any age ends up with the same columns in the same order.
struct Migration {
    const char* probe;
    const char* change;
};
constexpr Migration k_migrations[] = {
    {"SELECT 1 FROM pragma_table_info('sessions') WHERE name = 'extra'",
     "ALTER TABLE sessions ADD COLUMN extra TEXT"},
    {"SELECT 1 FROM pragma_table_info('sessions') WHERE name = 'focus_secs'",
     "ALTER TABLE sessions ADD COLUMN focus_secs INTEGER NOT NULL DEFAULT 0"},
};

StoreResult<Statement> prepare_once(sqlite3* db, const char* sql) {
    auto statement = prepare_sql(db, sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    return Statement(db, *statement, true);
}

StoreResult<void> execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(StoreError::of_sqlite(db, SQLITE_ERROR));
    return {};
}

// The journal mode the pragma answers with: "wal" when the log is in use.
StoreResult<std::string> ask_for_wal(sqlite3* db) {
    auto pragma = prepare_once(db, "PRAGMA journal_mode = WAL");
    if (!pragma) return std::unexpected(std::move(pragma.error()));
    auto row = pragma->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::string();
    auto mode = pragma->column_text(0);
    if (!mode) return std::string();
    return std::move(*mode);
}

StoreResult<void> set_journal_mode(sqlite3* db) {
    // WAL keeps the poll thread's small commits cheap; a file system that
    // cannot do WAL still works in the classic rollback mode.
    auto mode = ask_for_wal(db);
    if (!mode) return execute(db, "PRAGMA journal_mode = DELETE");
    if (*mode == "wal") {
        // A commit is then appended to the log and the log is flushed to disk
        // only when it is copied into the file, not at every commit, so the
        // state lock never waits for the disk. A committed write survives the
        // program being killed at any moment; a power loss can take back the
        // last few commits but never damages the file. In rollback mode the
        // full flush stays, as anything less there could damage the file.
        static_cast<void>(execute(db, "PRAGMA synchronous = NORMAL"));
        // Copying the log back flushes both files too; the poll thread does
        // that outside the lock (store_checkpoint.h), so commits here copy
        // only when the log has grown far past what it lets it reach.
        const std::string limit =
            fmt::format("PRAGMA wal_autocheckpoint = {}", k_store_autocheckpoint_pages);
        static_cast<void>(execute(db, limit.c_str()));
    }
    return {};
}

StoreResult<void> migrate(sqlite3* db) {
    for (const Migration& migration : k_migrations) {
        auto probe = prepare_once(db, migration.probe);
        if (!probe) return std::unexpected(std::move(probe.error()));
        auto exists = probe_exists(*probe);
        if (!exists) return std::unexpected(std::move(exists.error()));
        if (*exists) continue;
        if (auto changed = execute(db, migration.change); !changed) return changed;
    }
    return {};
}

StoreResult<void> quick_check(sqlite3* db) {
    auto check = prepare_once(db, "PRAGMA quick_check");
    if (!check) return std::unexpected(std::move(check.error()));
    auto row = check->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row)
        return std::unexpected(StoreError::program(SQLITE_ERROR,
                                                   "the integrity check returned no result"));
    auto first = check->column_text(0);
    if (!first) return std::unexpected(std::move(first.error()));
    if (*first == "ok") return {};
    return std::unexpected(StoreError{StoreError::Origin::sqlite, SQLITE_CORRUPT, SQLITE_CORRUPT,
                                      std::move(*first)});
}

// The program's own refusal of a store it cannot write: never an unreadable
// file, whatever words the file's path holds, so it is never set aside.
StoreError read_only(const std::string& name, std::string_view why = {}) {
    std::string message = fmt::format("the database {} can only be opened read-only", name);
    if (!why.empty()) message += fmt::format(" ({})", why);
    return StoreError{StoreError::Origin::program, SQLITE_READONLY, SQLITE_READONLY,
                      std::move(message)};
}

// Writes the schema version the file already holds and takes the write back,
// so that the file is left as it was. Opening a file whose tables are there
// only reads it, and a file that opens for writing may still refuse every
// write: its log or index left read-only by a stopped program, or a folder in
// which no rollback journal can be made. Such a store would let the program
// run and never store a second, so it fails the start as a read-only file
// does. Any other failure (another program holding the file, a damaged page)
// is returned as it is.
StoreResult<void> prove_writable(sqlite3* db, const std::string& name) {
    auto version = prepare_once(db, "PRAGMA user_version");
    if (!version) return std::unexpected(std::move(version.error()));
    auto row = version->step();
    if (!row) return std::unexpected(std::move(row.error()));
    auto number = *row ? version->column_int(0) : StoreResult<std::int64_t>(0);
    if (!number) return std::unexpected(std::move(number.error()));

    StoreResult<void> written = execute(db, "BEGIN IMMEDIATE");
    if (written) {
        const std::string rewrite = fmt::format("PRAGMA user_version = {}", *number);
        written = execute(db, rewrite.c_str());
    }
    if (sqlite3_get_autocommit(db) == 0) static_cast<void>(execute(db, "ROLLBACK"));
    if (written) return {};
    switch (written.error().code) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM: return std::unexpected(read_only(name, written.error().text()));
        default: return written;
    }
}

StoreResult<void> prepare_connection(sqlite3* db, const std::string& name) {
    if (const int rc = sqlite3_busy_timeout(db, k_busy_timeout_ms); rc != SQLITE_OK)
        return std::unexpected(StoreError::of_sqlite(db, SQLITE_ERROR));
    if (auto r = set_journal_mode(db); !r) return r;
    if (auto r = execute(db, schema_batch); !r) return r;
    if (auto r = migrate(db); !r) return r;
    if (auto r = quick_check(db); !r) return r;
    return prove_writable(db, name);
}

std::int64_t unix_seconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

// SQLite takes file names as UTF-8, whatever the platform's own path encoding.
std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path out = path;
    out += std::string(suffix);
    return out;
}

// Moves the database and its companions aside under one timestamp. A move that
// fails stops there: files already moved stay moved, nothing is deleted.
StoreResult<void> set_aside(const std::filesystem::path& db_path) {
    const std::string stamp = fmt::format(".corrupt-{}", unix_seconds_now());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const auto from = with_suffix(db_path, suffix);
        std::error_code ec;
        if (std::filesystem::symlink_status(from, ec).type() ==
            std::filesystem::file_type::not_found)
            continue;
        std::filesystem::rename(from, with_suffix(from, stamp), ec);
        if (ec) return std::unexpected(StoreError::program(SQLITE_IOERR, ec.message()));
    }
    return {};
}

// SQLite makes the log and its index with the modes of the database file, so
// a file that is the user's alone from its making keeps its companions so too.
// Companions left by an earlier version may be wider.
StoreResult<void> keep_private(const std::filesystem::path& db_path) {
    std::expected<void, std::string> kept = make_private_file(db_path);
    for (const char* suffix : {"-wal", "-shm"})
        if (kept) kept = keep_file_private(with_suffix(db_path, suffix));
    if (!kept) return std::unexpected(StoreError::program(SQLITE_CANTOPEN, kept.error()));
    return {};
}

}  // namespace

StoreResult<bool> probe_exists(Statement& query) { return query.step(); }

StoreResult<Store> open_db(const std::filesystem::path& path) {
    const std::string name = utf8_path(path);
    if (name.find('\0') != std::string::npos)
        return std::unexpected(StoreError::program(SQLITE_CANTOPEN,
                                                   "the database path contains a NUL character"));

    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                      SQLITE_OPEN_NOMUTEX;
    if (const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr); rc != SQLITE_OK) {
        StoreError error = StoreError::of_sqlite(db, rc);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    }
    // From here on the store closes the connection on every early return.
    Store store(db);
    // SQLite falls back to reading when the file cannot be opened for writing
    // (a read-only mount, a file the user may not write), and on a file that
    // already has its tables every step below only reads: the program would
    // start, run and never store a second. Refuse it before anything is read,
    // so that the start fails and nothing is set aside.
    if (sqlite3_db_readonly(db, "main") == 1) return std::unexpected(read_only(name));
    if (auto prepared = prepare_connection(db, name); !prepared) {
        // Closing the last connection would fold the write-ahead log into a
        // file we could not read and delete the log; leave both as they are,
        // so that a recovery sets aside exactly what the user had.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return std::unexpected(std::move(prepared.error()));
    }
    return store;
}

bool is_unreadable(const StoreError& error) {
    if (error.origin != StoreError::Origin::sqlite) return false;
    if (error.code == SQLITE_CORRUPT || error.code == SQLITE_NOTADB) return true;
    const std::string lowered = lowercase_ascii(error.message);
    for (std::string_view word : {"malformed", "corrupt", "not a database"})
        if (lowered.find(word) != std::string::npos) return true;
    return false;
}

StoreResult<Store> open_store(const std::filesystem::path& data_folder) {
    // An absolute path can never be read as a "file:" URI by SQLite, and it is
    // the full path that the recovery line shows.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(data_folder, ec);
    if (ec)
        return std::unexpected(StoreError::program(
            SQLITE_CANTOPEN, fmt::format("cannot resolve the data folder {}: {}",
                                         utf8_path(data_folder), ec.message())));
    if (auto made = make_private_folder(folder); !made)
        return std::unexpected(StoreError::program(SQLITE_CANTOPEN, std::move(made.error())));

    const std::filesystem::path db_path = folder / k_database_file_name;
    if (auto kept = keep_private(db_path); !kept) return std::unexpected(std::move(kept.error()));
    auto first = open_db(db_path);
    if (first || !is_unreadable(first.error())) return first;

    // Only a file that is there can be set aside; an unreadable result without
    // one is some other fault, and the start fails with it.
    const auto status = std::filesystem::status(db_path, ec);
    if (ec || !std::filesystem::exists(status)) return first;

    log_line(fmt::format("database at {} is unreadable ({}); starting a fresh one",
                         utf8_path(db_path), first.error().text()));

    if (auto moved = set_aside(db_path); !moved) return std::unexpected(std::move(moved.error()));
    if (auto kept = keep_private(db_path); !kept) return std::unexpected(std::move(kept.error()));
    return open_db(db_path);
}

}  // namespace harnwick
