#pragma once
// The program's one SQLite connection and every statement it runs.
//
// `Store` owns the connection. It is opened once at start-up by `open_store`,
// then lives in the application state and is used only while the state lock is
// held: it is opened without SQLite's own mutex, so that lock is its only guard.
// Each statement is prepared on first use and kept for the life of the
// connection; after every run it is reset and its bindings cleared, so no
// statement ever holds a read transaction open between two operations.
//
// Every statement stands alone in autocommit mode, except the time a tick
// counted (`save_time`, store_time.h), whose writes go in together in one
// transaction. A query that finds no row is never an error.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/records/json_record.h"
#include "app/store/store_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace harnwick {

inline constexpr std::string_view k_database_file_name = "harnwick.db";
inline constexpr int k_busy_timeout_ms = 2000;
// Statement 13 is always asked for this many tasks.
inline constexpr std::int64_t k_recent_task_limit = 8;

// The statements kept prepared by `Store`, one per typed operation below.
enum class StatementId : std::uint8_t {
    get_setting,
    set_setting,
    find_decision,
    upsert_decision,
    user_decisions,
    close_open_sessions,
    insert_session,
    close_session_row,
    save_session_focus,
    save_session_extra,
    open_session,
    last_task,
    recent_tasks,
    add_daily_totals,
    day_totals,
    all_totals,
};
inline constexpr std::size_t k_statement_count = 16;
static_assert(static_cast<std::size_t>(StatementId::all_totals) + 1 == k_statement_count);

// The exact SQL text of a cached statement.
std::string_view statement_sql(StatementId id);

// Compiles one SQL text on `db` (`flags` as for sqlite3_prepare_v3). A text
// that compiles to no statement at all (empty, blanks, only a comment) is an
// error naming the text, never a null statement.
StoreResult<sqlite3_stmt*> prepare_sql(sqlite3* db, std::string_view sql, unsigned flags = 0);

// One run of a prepared statement. A cached statement is reset and its
// bindings cleared when the run ends; a statement owned by the run (the
// one-off statements of opening) is finalized instead.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement, bool owned);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1. Texts are bound as UTF-8 and must stay
    // alive until the run ends.
    StoreResult<void> bind_text(int index, std::string_view value);
    StoreResult<void> bind_int(int index, std::int64_t value);
    StoreResult<void> bind_null(int index);
    StoreResult<void> bind_optional_int(int index, std::optional<std::int64_t> value);

    // One step: true when a row is ready, false when the statement is done.
    StoreResult<bool> step();
    // Steps to the end, ignoring any rows.
    StoreResult<void> run();

    // Column reads of the current row. A column of another type, or a text
    // that is not valid UTF-8, is an error of our side naming the column.
    bool column_is_null(int column) const;
    StoreResult<std::int64_t> column_int(int column) const;
    StoreResult<std::optional<std::int64_t>> column_optional_int(int column) const;
    StoreResult<std::string> column_text(int column) const;
    StoreResult<std::optional<std::string>> column_optional_text(int column) const;

private:
    StoreError last_error() const;
    StoreError column_type_error(int column, const char* wanted) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    bool m_owned;
};

class Store {
public:
    // A store that is not open: every operation fails with SQLITE_MISUSE.
    Store() = default;
    // Takes over an open connection.
    explicit Store(sqlite3* db);
    ~Store();
    Store(Store&& other) noexcept;
    Store& operator=(Store&& other) noexcept;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool is_open() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // The cached statement, prepared on first use.
    StoreResult<Statement> statement(StatementId id);

private:
    void close();

    sqlite3* m_db = nullptr;
    std::array<sqlite3_stmt*, k_statement_count> m_statements{};
};

// Opens and prepares the database at `path`: open flags, busy timeout, WAL
// journal (DELETE when WAL cannot be had), schema, the two column migrations
// and the quick integrity check. A check that finds a problem fails with
// SQLITE_CORRUPT and the check's first line as the message; a file that SQLite
// can only open for reading fails with SQLITE_READONLY before anything is read,
// and so does, last, a store that refuses a write taken back at once (a
// read-only log or index, a folder where no journal can be made).
StoreResult<Store> open_db(const std::filesystem::path& path);

// Makes the data folder and opens "harnwick.db" in it, both the user's alone
// (private_files.h), and its "-wal" and "-shm" too. An unreadable file is
// moved aside together with its "-wal" and "-shm" companions (under the same
// names followed by ".corrupt-" and the Unix seconds) and a fresh database is
// opened in its place, once. Any other failure is returned.
StoreResult<Store> open_store(const std::filesystem::path& data_folder);

// Whether SQLite found the file unreadable (corrupt or not a database), the
// one failure that `open_store` recovers from.
bool is_unreadable(const StoreError& error);

// Runs a query without parameters; whether it yields at least one row.
StoreResult<bool> probe_exists(Statement& query);

// ---- Typed operations, one per statement -------------------------------

// 1: the value stored under `key`; none when there is no row.
StoreResult<std::optional<std::string>> get_setting(Store& store, std::string_view key);
// 2: stores `value` under `key`, replacing an earlier value.
StoreResult<void> set_setting(Store& store, std::string_view key, std::string_view value);

// What a stored decision says of a target for a task.
enum class DecisionVerdict : std::uint8_t { on_task, off_task, neutral };

template <>
struct EnumTraits<DecisionVerdict> {
    static constexpr std::array<std::pair<std::string_view, DecisionVerdict>, 3> variants{{
        {"on_task", DecisionVerdict::on_task},
        {"off_task", DecisionVerdict::off_task},
        {"neutral", DecisionVerdict::neutral},
    }};
};

struct StoredDecision {
    // None for a verdict text this program does not know.
    std::optional<DecisionVerdict> verdict;
    std::string source;
    bool operator==(const StoredDecision&) const = default;
};
// 3: the decision stored for a task key and a target key; none when there is none.
StoreResult<std::optional<StoredDecision>> find_decision(Store& store, std::string_view task_key,
                                                         std::string_view target_key);
// 4: writes a decision. A decision whose source is not "user" never replaces
// one whose source is "user".
StoreResult<void> upsert_decision(Store& store, std::string_view task_key,
                                  std::string_view target_key, DecisionVerdict verdict,
                                  std::string_view source, std::int64_t updated_at);

struct UserDecision {
    std::string task_key;
    std::string target_key;
    bool operator==(const UserDecision&) const = default;
};
// 5: the user's on-task decisions, newest first, at most 2000. The first row
// that cannot be read fails the whole call.
StoreResult<std::vector<UserDecision>> load_user_decisions(Store& store);

// 6: ends every session row still open at `ended_at`.
StoreResult<void> close_open_sessions(Store& store, std::int64_t ended_at);

struct NewSessionRow {
    std::string_view task;
    std::int64_t started_at = 0;
    std::optional<std::int64_t> ends_at;
    bool locked = false;
    std::string_view extra;  // SessionExtra JSON
};
// 7: inserts a session row; its id.
StoreResult<std::int64_t> insert_session(Store& store, const NewSessionRow& row);

// 8: ends the session row `id` at `ended_at`.
StoreResult<void> close_session_row(Store& store, std::int64_t id, std::int64_t ended_at);

// 9: the focused seconds of session row `id` so far (stored as 0 when below 0).
StoreResult<void> save_session_focus(Store& store, std::int64_t id, std::int64_t focus_secs);

// 10: the SessionExtra JSON of session row `id`.
StoreResult<void> save_session_extra(Store& store, std::int64_t id, std::string_view extra);

struct OpenSessionRow {
    std::int64_t id = 0;
    std::string task;
    std::int64_t started_at = 0;
    std::optional<std::int64_t> ends_at;
    bool locked = false;
    std::optional<std::string> extra;  // none for NULL
    std::int64_t focus_secs = 0;       // never below 0
    bool operator==(const OpenSessionRow&) const = default;
};
// 11: the newest session row that is still open; none when there is none.
// `restore_open_session` (app/engine/session_core.h) turns it into the running
// session, or closes it when it is too old to come back.
StoreResult<std::optional<OpenSessionRow>> read_open_session_row(Store& store);

// 12: the task of the newest session row; none when there are no sessions.
StoreResult<std::optional<std::string>> last_task(Store& store);

// 13: up to `limit` earlier tasks, newest first: for each task that is not
// blank, compared without outer blanks and case, the text of its newest row.
StoreResult<std::vector<std::string>> recent_tasks(Store& store,
                                                   std::int64_t limit = k_recent_task_limit);

// 14: adds seconds to a day's totals, creating the day's row when needed.
StoreResult<void> add_daily_totals(Store& store, std::string_view day, std::int64_t focus_secs,
                                   std::int64_t drift_secs);

struct DayTotals {
    std::int64_t focus_secs = 0;
    std::int64_t drift_secs = 0;
    bool operator==(const DayTotals&) const = default;
};
// 15: a day's totals; none when the day has no row.
StoreResult<std::optional<DayTotals>> read_day_totals(Store& store, std::string_view day);

// One day's row of the focused seconds; the day text is as stored, not
// checked to be a date.
struct DayFocus {
    std::string day;
    std::int64_t focus_secs = 0;
    bool operator==(const DayFocus&) const = default;
};
// 16: every day with its focused seconds, in no particular order.
StoreResult<std::vector<DayFocus>> read_all_totals(Store& store);

}  // namespace harnwick
