/*
 * Wraps one SQLite connection for tests. The connection is owned and closed when opened by path,
 * and only borrowed when taken from the store. Each query prepares a statement whose unique_ptr
 * finalizes it on return. SQL errors become non-fatal gtest failures, so the test keeps running
 * and gets false, none or an empty list.
 */
#include "tests/support/store_raw.h"

#include <gtest/gtest.h>

#include "tests/support/patience.h"

namespace harnwick::testing {

RawDb::RawDb(const std::filesystem::path& path) {
    // sqlite3_open normally gives a handle even on failure, which sqlite3_errmsg reads here and
    // the destructor closes.
    if (sqlite3_open(path.string().c_str(), &m_db) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(m_db);
    // A busy timeout makes statements wait for locks held by another connection to the same file
    // instead of failing with SQLITE_BUSY at once; the count is taken as milliseconds.
    sqlite3_busy_timeout(m_db, static_cast<int>(patient(std::chrono::seconds(2)).count()));
}

RawDb::RawDb(sqlite3* borrowed) : m_db(borrowed), m_owned(false) {}

RawDb::~RawDb() {
    if (m_owned) sqlite3_close_v2(m_db);
}

bool RawDb::exec(const std::string& sql) {
    char* message = nullptr;
    // sqlite3_exec runs every statement in the string; its message is allocated by SQLite and must
    // go back through sqlite3_free.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << sql << ": " << (message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

RawDb::Statement RawDb::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "SQL failed: " << sql << ": " << sqlite3_errmsg(m_db);
    return Statement(statement);
}

std::vector<std::string> RawDb::query_column(const std::string& sql) {
    std::vector<std::string> out;
    const Statement statement = prepare(sql);
    if (!statement) return out;
    // Any step result other than a row ends the list; NULL cells come out as empty strings.
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement.get(), 0);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    return out;
}

std::optional<std::string> RawDb::query_text(const std::string& sql) {
    const Statement statement = prepare(sql);
    if (!statement || !first_value(statement.get())) return std::nullopt;
    // first_value has already ruled out NULL, so the text pointer is read only for a real value.
    return reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
}

std::optional<std::int64_t> RawDb::query_int(const std::string& sql) {
    const Statement statement = prepare(sql);
    if (!statement || !first_value(statement.get())) return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

std::vector<sqlite3_stmt*> RawDb::statements() const {
    std::vector<sqlite3_stmt*> out;
    // Lists every statement still prepared on the connection, including those the store prepared
    // when the connection is borrowed.
    for (sqlite3_stmt* s = sqlite3_next_stmt(m_db, nullptr); s != nullptr;
         s = sqlite3_next_stmt(m_db, s))
        out.push_back(s);
    return out;
}

bool RawDb::first_value(sqlite3_stmt* statement) {
    // Steps only once, so rows after the first are never read.
    return sqlite3_step(statement) == SQLITE_ROW &&
           sqlite3_column_type(statement, 0) != SQLITE_NULL;
}

}  // namespace harnwick::testing
