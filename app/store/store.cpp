// The connection, its statement cache, and one run of a statement.

#include "app/store/store.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <utility>

#include "app/base/unicode_text.h"

namespace harnwick {

namespace {

// Names a storage class for the mismatch message; SQLITE_NULL falls to the default.
const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "an integer";
        case SQLITE_FLOAT: return "a real number";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "a blob";
        default: return "NULL";
    }
}

}  // namespace

// Only the first statement in `sql` is compiled, as the tail is not asked for. Finalizing after a
// failure is harmless when SQLite left `prepared` null.
StoreResult<sqlite3_stmt*> prepare_sql(sqlite3* db, std::string_view sql, unsigned flags) {
    sqlite3_stmt* prepared = nullptr;
    const int rc =
        sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &prepared, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return std::unexpected(StoreError::of_sqlite(db, rc));
    }
    // SQLite reports success for a text without a statement and leaves the
    // statement null; running it would do nothing and report success too.
    if (prepared == nullptr) {
        return std::unexpected(StoreError::program(SQLITE_MISUSE,
                                                   fmt::format("no SQL statement in \"{}\"", sql)));
    }
    return prepared;
}

// ---- Statement -----------------------------------------------------------

Statement::Statement(sqlite3* db, sqlite3_stmt* statement, bool owned)
    : m_db(db), m_statement(statement), m_owned(owned) {}

// Nulling the source's pointer makes its destructor return at once, so only the new owner
// finalizes or resets the statement.
Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db),
      m_statement(std::exchange(other.m_statement, nullptr)),
      m_owned(other.m_owned) {}

// A cached statement stays in Store's array for later runs, so it is reset and unbound, and no
// stale value reaches a later run that skips a parameter.
Statement::~Statement() {
    if (m_statement == nullptr) return;
    if (m_owned) {
        sqlite3_finalize(m_statement);
    } else {
        // The result of reset repeats the last step's error, already reported.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
}

// SQLITE_ERROR is only a fallback: with a connection, of_sqlite reports the connection's own
// extended code and message.
StoreError Statement::last_error() const { return StoreError::of_sqlite(m_db, SQLITE_ERROR); }

// Gives messages such as "column 2 (task) holds NULL, not text".
StoreError Statement::column_type_error(int column, const char* wanted) const {
    const char* name = sqlite3_column_name(m_statement, column);
    return StoreError::program(SQLITE_MISMATCH,
                               fmt::format("column {} ({}) holds {}, not {}", column,
                                           name != nullptr ? name : "?",
                                           type_name(sqlite3_column_type(m_statement, column)),
                                           wanted));
}

StoreResult<void> Statement::bind_text(int index, std::string_view value) {
    // A null pointer would bind NULL; an empty view may well carry one. SQLite keeps
    // its own copy, so a caller may bind a temporary and step later.
    const char* data = value.data() != nullptr ? value.data() : "";
    if (sqlite3_bind_text64(m_statement, index, data, value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        return std::unexpected(last_error());
    return {};
}

StoreResult<void> Statement::bind_int(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        return std::unexpected(last_error());
    return {};
}

StoreResult<void> Statement::bind_null(int index) {
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK) return std::unexpected(last_error());
    return {};
}

StoreResult<void> Statement::bind_optional_int(int index, std::optional<std::int64_t> value) {
    return value ? bind_int(index, *value) : bind_null(index);
}

// Any other code, SQLITE_BUSY after the busy timeout included, becomes an error.
StoreResult<bool> Statement::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(last_error());
}

// Rows are stepped past and dropped; the first failing step ends the loop.
StoreResult<void> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
    }
}

bool Statement::column_is_null(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// Checked first because sqlite3_column_int64 converts silently: a REAL 3.5 would read as 3, while
// here it is an error.
StoreResult<std::int64_t> Statement::column_int(int column) const {
    if (sqlite3_column_type(m_statement, column) != SQLITE_INTEGER)
        return std::unexpected(column_type_error(column, "an integer"));
    return sqlite3_column_int64(m_statement, column);
}

StoreResult<std::optional<std::int64_t>> Statement::column_optional_int(int column) const {
    if (column_is_null(column)) return std::optional<std::int64_t>{};
    auto value = column_int(column);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<std::int64_t>{*value};
}

// Checked first because sqlite3_column_text would render a stored 42 as "42"; here that is a
// mismatch.
StoreResult<std::string> Statement::column_text(int column) const {
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT)
        return std::unexpected(column_type_error(column, "text"));
    const auto* bytes = sqlite3_column_text(m_statement, column);
    // With the type already TEXT, a null pointer means SQLite could not allocate.
    if (bytes == nullptr) return std::unexpected(StoreError::of_sqlite(m_db, SQLITE_NOMEM));
    // Asked after the text pointer, so the count is that of the UTF-8 bytes just fetched; the
    // length, not a terminator, bounds the copy.
    const int size = sqlite3_column_bytes(m_statement, column);
    std::string value(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    // Accepted only when valid_utf8 returns the text unchanged; altered text is never handed back.
    if (valid_utf8(value) != value) {
        const char* name = sqlite3_column_name(m_statement, column);
        return std::unexpected(StoreError::program(
            SQLITE_MISMATCH, fmt::format("column {} ({}) holds text that is not valid UTF-8",
                                         column, name != nullptr ? name : "?")));
    }
    return value;
}

StoreResult<std::optional<std::string>> Statement::column_optional_text(int column) const {
    if (column_is_null(column)) return std::optional<std::string>{};
    auto value = column_text(column);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<std::string>{std::move(*value)};
}

// ---- Store ---------------------------------------------------------------

Store::Store(sqlite3* db) : m_db(db) {}

Store::~Store() { close(); }

Store::Store(Store&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_statements(std::exchange(other.m_statements, {})) {}

// The self-check keeps close() from shutting the connection about to be taken.
Store& Store::operator=(Store&& other) noexcept {
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_statements = std::exchange(other.m_statements, {});
    }
    return *this;
}

// Statements go before the connection so sqlite3_close_v2 closes it at once rather than deferring;
// nulled slots and m_db let close run again without a double free.
void Store::close() {
    for (auto*& statement : m_statements) {
        if (statement != nullptr) sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (m_db != nullptr) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// The enum runs 0 to 15, tied to the array size by the header's static_assert, so recent_tasks
// (12) uses slot 12. The statement is prepared persistent, as it lives with the connection, and
// handed out unowned, so a run resets rather than finalizes it; two live runs of one id would
// share it.
StoreResult<Statement> Store::statement(StatementId id) {
    if (m_db == nullptr)
        return std::unexpected(StoreError::program(SQLITE_MISUSE, "the database is not open"));
    auto& slot = m_statements[static_cast<std::size_t>(id)];
    if (slot == nullptr) {
        auto prepared = prepare_sql(m_db, statement_sql(id), SQLITE_PREPARE_PERSISTENT);
        if (!prepared) return std::unexpected(std::move(prepared.error()));
        slot = *prepared;
    }
    return Statement(m_db, slot, false);
}

}  // namespace harnwick
