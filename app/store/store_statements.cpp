// Every statement the running program sends to its database, with the typed
// operation that runs it. The SQL texts are fixed: other versions of the
// program read and write the same file.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "app/store/store.h"

namespace harnwick {

namespace {

// Counted by the compiler: a missing comma would join two texts into one and
// leave the array a statement short, which the assertion below refuses.
constexpr auto k_sql_texts = std::to_array<std::string_view>({
    // 1
    "SELECT value FROM settings WHERE key = ?1",
    // 2
    "INSERT INTO settings (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    // 3
    "SELECT verdict, source FROM decisions WHERE task_key = ?1 AND target_key = ?2",
    // 4: a decision the user made is never replaced by one from another source.
    "INSERT INTO decisions (task_key, target_key, verdict, source, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(task_key, target_key) DO UPDATE SET "
    "verdict = excluded.verdict, "
    "source = excluded.source, "
    "updated_at = excluded.updated_at "
    "WHERE decisions.source != 'user' OR excluded.source = 'user'",
    // 5
    "SELECT task_key, target_key FROM decisions "
    "WHERE source = 'user' AND verdict = 'on_task' "
    "ORDER BY updated_at DESC "
    "LIMIT 2000",
    // 6
    "UPDATE sessions SET ended_at = ?1 WHERE ended_at IS NULL",
    // 7
    "INSERT INTO sessions (task, started_at, ends_at, locked, extra) VALUES (?1, ?2, ?3, ?4, ?5)",
    // 8
    "UPDATE sessions SET ended_at = ?2 WHERE id = ?1",
    // 9
    "UPDATE sessions SET focus_secs = ?2 WHERE id = ?1",
    // 10
    "UPDATE sessions SET extra = ?2 WHERE id = ?1",
    // 11
    "SELECT id, task, started_at, ends_at, locked, extra, focus_secs FROM sessions "
    "WHERE ended_at IS NULL ORDER BY id DESC LIMIT 1",
    // 12
    "SELECT task FROM sessions ORDER BY id DESC LIMIT 1",
    // 13: the newest row of every distinct non-blank task.
    "SELECT s.task FROM sessions s "
    "INNER JOIN ( "
    "SELECT MAX(id) AS id FROM sessions "
    "WHERE length(trim(task)) > 0 "
    "GROUP BY lower(trim(task)) "
    ") m ON m.id = s.id "
    "ORDER BY s.id DESC "
    "LIMIT ?1",
    // 14
    "INSERT INTO daily_totals (day, focus_secs, drift_secs) "
    "VALUES (?1, ?2, ?3) "
    "ON CONFLICT(day) DO UPDATE SET "
    "focus_secs = focus_secs + ?2, "
    "drift_secs = drift_secs + ?3",
    // 15
    "SELECT focus_secs, drift_secs FROM daily_totals WHERE day = ?1",
    // 16
    "SELECT day, focus_secs FROM daily_totals",
});
// statement_sql indexes this array by the numeric value of a StatementId, so the text at position
// n is the one run for the enumerator with value n.
static_assert(k_sql_texts.size() == k_statement_count);

// Binds `values` to ?1, ?2 ... in order.
template <typename... Values>
StoreResult<void> bind_all(Statement& statement, const Values&... values) {
    // Counts every value, even after a failure, so each call of bind_one gets its own 1-based
    // position: the third value always goes to ?3.
    int index = 0;
    StoreResult<void> result;
    auto bind_one = [&](const auto& value) {
        ++index;
        // After the first failed bind the rest are skipped, so the error returned is the first
        // one.
        if (!result) return;
        using T = std::decay_t<decltype(value)>;
        // Chosen at compile time by the value's decayed type: an optional int64 binds NULL or a
        // number, an int64 binds a number, and anything else must convert to std::string_view and
        // binds as text.
        if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
            result = statement.bind_optional_int(index, value);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            result = statement.bind_int(index, value);
        else
            result = statement.bind_text(index, std::string_view(value));
    };
    (bind_one(values), ...);
    static_cast<void>(bind_one);  // a statement without parameters binds nothing
    // With no values, result stays default-constructed, which is success.
    return result;
}

// Runs a statement that returns no rows.
template <typename... Values>
StoreResult<void> execute(Store& store, StatementId id, const Values&... values) {
    // The statement's own error is passed on unchanged, before any binding.
    auto statement = store.statement(id);
    if (!statement) return std::unexpected(std::move(statement.error()));
    // A bind failure returns before the statement is run.
    if (auto bound = bind_all(*statement, values...); !bound) return bound;
    return statement->run();
}

// Runs a query and reads each row with `read_row`, collecting the results.
template <typename Row, typename ReadRow, typename... Values>
StoreResult<std::vector<Row>> collect(Store& store, StatementId id, ReadRow read_row,
                                      const Values&... values) {
    auto statement = store.statement(id);
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = bind_all(*statement, values...); !bound)
        return std::unexpected(std::move(bound.error()));
    std::vector<Row> rows;
    // step gives true while a row is ready and false once the rows end; an error at any step, or a
    // row that read_row refuses, throws away the rows gathered so far.
    for (;;) {
        auto more = statement->step();
        if (!more) return std::unexpected(std::move(more.error()));
        // A query with no rows gives an empty vector, not an error.
        if (!*more) return rows;
        StoreResult<Row> row = read_row(*statement);
        if (!row) return std::unexpected(std::move(row.error()));
        rows.push_back(std::move(*row));
    }
}

// Runs a query and reads only its first row; none when there is no row.
template <typename Row, typename ReadRow, typename... Values>
StoreResult<std::optional<Row>> first_row(Store& store, StatementId id, ReadRow read_row,
                                          const Values&... values) {
    auto statement = store.statement(id);
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = bind_all(*statement, values...); !bound)
        return std::unexpected(std::move(bound.error()));
    // Steps once only, so later rows are never read; for a query without LIMIT the first row in
    // the query's order is the one returned.
    auto found = statement->step();
    if (!found) return std::unexpected(std::move(found.error()));
    // No row is success with an empty optional, kept apart from a failed read.
    if (!*found) return std::optional<Row>{};
    StoreResult<Row> row = read_row(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    return std::optional<Row>{std::move(*row)};
}

// Row reader shared by the queries whose only column is text: get_setting, last_task and
// recent_tasks.
StoreResult<std::string> read_text0(Statement& row) { return row.column_text(0); }

}  // namespace

// There is no range check: id must be a StatementId whose value is below k_statement_count.
std::string_view statement_sql(StatementId id) { return k_sql_texts[static_cast<std::size_t>(id)]; }

// An outer error means the query failed; an empty inner optional means key has no row, which
// load_settings treats as the defaults.
StoreResult<std::optional<std::string>> get_setting(Store& store, std::string_view key) {
    return first_row<std::string>(store, StatementId::get_setting, read_text0, key);
}

// Inserts the pair or, when the key exists, overwrites its value in the same statement, so two
// saves leave one row holding the later value.
StoreResult<void> set_setting(Store& store, std::string_view key, std::string_view value) {
    return execute(store, StatementId::set_setting, key, value);
}

// Reads verdict from column 0 and source from column 1 of the row for the task and target pair;
// source stays the stored text.
StoreResult<std::optional<StoredDecision>> find_decision(Store& store, std::string_view task_key,
                                                         std::string_view target_key) {
    auto read = [](Statement& row) -> StoreResult<StoredDecision> {
        auto verdict = row.column_text(0);
        if (!verdict) return std::unexpected(std::move(verdict.error()));
        auto source = row.column_text(1);
        if (!source) return std::unexpected(std::move(source.error()));
        return StoredDecision{enum_from_name<DecisionVerdict>(*verdict), std::move(*source)};
    };
    return first_row<StoredDecision>(store, StatementId::find_decision, read, task_key, target_key);
}

// The SQL's WHERE clause turns the update into a no-op when the stored source is 'user' and the
// new one is not; the call still succeeds. Example: a stored user on_task row survives an upsert
// from any other source, but a second 'user' upsert replaces it.
StoreResult<void> upsert_decision(Store& store, std::string_view task_key,
                                  std::string_view target_key, DecisionVerdict verdict,
                                  std::string_view source, std::int64_t updated_at) {
    return execute(store, StatementId::upsert_decision, task_key, target_key,
                   enum_name(verdict).value(), source, updated_at);
}

// Only decisions the user marked on_task, newest updated_at first, at most 2000 of them.
StoreResult<std::vector<UserDecision>> load_user_decisions(Store& store) {
    auto read = [](Statement& row) -> StoreResult<UserDecision> {
        auto task_key = row.column_text(0);
        if (!task_key) return std::unexpected(std::move(task_key.error()));
        auto target_key = row.column_text(1);
        if (!target_key) return std::unexpected(std::move(target_key.error()));
        return UserDecision{std::move(*task_key), std::move(*target_key)};
    };
    return collect<UserDecision>(store, StatementId::user_decisions, read);
}

// Sets ended_at on every row whose ended_at is NULL in one statement; when no row is open, nothing
// changes.
StoreResult<void> close_open_sessions(Store& store, std::int64_t ended_at) {
    return execute(store, StatementId::close_open_sessions, ended_at);
}

StoreResult<std::int64_t> insert_session(Store& store, const NewSessionRow& row) {
    // locked is stored as the integer 1 or 0.
    const std::int64_t locked = row.locked ? 1 : 0;
    if (auto inserted = execute(store, StatementId::insert_session, row.task, row.started_at,
                                row.ends_at, locked, row.extra);
        !inserted)
        return std::unexpected(std::move(inserted.error()));
    // sqlite3_last_insert_rowid reports the rowid of the latest successful insert on this
    // connection, here the row just inserted.
    return static_cast<std::int64_t>(sqlite3_last_insert_rowid(store.handle()));
}

// Binds id to ?1 and ended_at to ?2, matching the SQL's WHERE id = ?1.
StoreResult<void> close_session_row(Store& store, std::int64_t id, std::int64_t ended_at) {
    return execute(store, StatementId::close_session_row, id, ended_at);
}

StoreResult<void> save_session_focus(Store& store, std::int64_t id, std::int64_t focus_secs) {
    // Negative totals are stored as 0: -5 is written as 0, while 30 stays 30.
    const std::int64_t stored = std::max<std::int64_t>(focus_secs, 0);
    return execute(store, StatementId::save_session_focus, id, stored);
}

// Replaces the extra text of row id; an id with no row matches nothing.
StoreResult<void> save_session_extra(Store& store, std::int64_t id, std::string_view extra) {
    return execute(store, StatementId::save_session_extra, id, extra);
}

// Only the open row with the highest id; ends_at and extra may be NULL, and focus_secs is raised
// to at least 0, as save_session_focus does when writing.
StoreResult<std::optional<OpenSessionRow>> read_open_session_row(Store& store) {
    auto read = [](Statement& row) -> StoreResult<OpenSessionRow> {
        OpenSessionRow out;
        // The extras first: a stored value that is neither NULL nor UTF-8 text
        // fails the whole read before anything else is looked at.
        auto extra = row.column_optional_text(5);
        if (!extra) return std::unexpected(std::move(extra.error()));
        out.extra = std::move(*extra);
        // Columns are read by their position in the SELECT: 0 id, 1 task, 2 started_at, 3 ends_at,
        // 4 locked, 6 focus_secs.
        auto id = row.column_int(0);
        if (!id) return std::unexpected(std::move(id.error()));
        out.id = *id;
        auto task = row.column_text(1);
        if (!task) return std::unexpected(std::move(task.error()));
        out.task = std::move(*task);
        auto started_at = row.column_int(2);
        if (!started_at) return std::unexpected(std::move(started_at.error()));
        out.started_at = *started_at;
        auto ends_at = row.column_optional_int(3);
        if (!ends_at) return std::unexpected(std::move(ends_at.error()));
        out.ends_at = *ends_at;
        auto locked = row.column_int(4);
        if (!locked) return std::unexpected(std::move(locked.error()));
        // Any nonzero stored value counts as locked, not just 1.
        out.locked = *locked != 0;
        auto focus_secs = row.column_int(6);
        if (!focus_secs) return std::unexpected(std::move(focus_secs.error()));
        out.focus_secs = std::max<std::int64_t>(*focus_secs, 0);
        return out;
    };
    return first_row<OpenSessionRow>(store, StatementId::open_session, read);
}

// The task of the newest session row by id, open or ended; an empty optional when the sessions
// table has no rows.
StoreResult<std::optional<std::string>> last_task(Store& store) {
    return first_row<std::string>(store, StatementId::last_task, read_text0);
}

// The newest row of each task, counting tasks that differ only in case or surrounding spaces as
// one, with blank tasks skipped. Example: rows 1 'Write', 2 ' write ', 3 'Read' with limit 5 give
// 'Read', then ' write '.
StoreResult<std::vector<std::string>> recent_tasks(Store& store, std::int64_t limit) {
    return collect<std::string>(store, StatementId::recent_tasks, read_text0, limit);
}

// Adds to the day's stored sums, or creates the row with these values when the day is new: two
// calls of 10 focus seconds leave 20.
StoreResult<void> add_daily_totals(Store& store, std::string_view day, std::int64_t focus_secs,
                                   std::int64_t drift_secs) {
    return execute(store, StatementId::add_daily_totals, day, focus_secs, drift_secs);
}

// One day's focus and drift sums; an empty optional when the day has no row, which is not the same
// as a row holding zeros.
StoreResult<std::optional<DayTotals>> read_day_totals(Store& store, std::string_view day) {
    auto read = [](Statement& row) -> StoreResult<DayTotals> {
        auto focus = row.column_int(0);
        if (!focus) return std::unexpected(std::move(focus.error()));
        auto drift = row.column_int(1);
        if (!drift) return std::unexpected(std::move(drift.error()));
        return DayTotals{*focus, *drift};
    };
    return first_row<DayTotals>(store, StatementId::day_totals, read, day);
}

// Every day's focus seconds without drift; the SQL has no ORDER BY, so the order of the days is
// not fixed.
StoreResult<std::vector<DayFocus>> read_all_totals(Store& store) {
    auto read = [](Statement& row) -> StoreResult<DayFocus> {
        auto day = row.column_text(0);
        if (!day) return std::unexpected(std::move(day.error()));
        auto focus = row.column_int(1);
        if (!focus) return std::unexpected(std::move(focus.error()));
        return DayFocus{std::move(*day), *focus};
    };
    return collect<DayFocus>(store, StatementId::all_totals, read);
}

}  // namespace harnwick
