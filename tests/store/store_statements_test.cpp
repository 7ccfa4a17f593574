// Every store statement against real rows in a fresh database file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/store/store.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_raw.h"

namespace harnwick {
namespace {

using testing::RawDb;

// The fixture gives raw SQL on the same connection as store, so tests can seed or damage rows that
// the store functions would never write.
class StoreStatements : public testing::StoreTest {
protected:
    RawDb raw() { return RawDb(store.handle()); }

    // Opens an unlocked session with no end time and extra "{}", and returns its id, or -1 after
    // recording a test failure.
    std::int64_t start(std::string_view task, std::int64_t at) {
        auto id = insert_session(store, {task, at, std::nullopt, false, "{}"});
        EXPECT_TRUE(id) << id.error().text();
        return id.value_or(-1);
    }
};

TEST_F(StoreStatements, SettingsReadBackAndReplace) {
    // A missing key is a successful read that holds nullopt, not an error.
    EXPECT_EQ(get_setting(store, "settings").value(), std::nullopt);
    ASSERT_TRUE(set_setting(store, "settings", "{\"onboarded\":true}"));
    ASSERT_TRUE(set_setting(store, "pair_token", ""));
    // Writing an existing key replaces its value; the count of 2 below shows that no second row
    // was added.
    ASSERT_TRUE(set_setting(store, "settings", "{}"));
    EXPECT_EQ(get_setting(store, "settings").value(), "{}");
    EXPECT_EQ(get_setting(store, "pair_token").value(), "");  // empty is a value, not NULL
    EXPECT_EQ(raw().query_int("SELECT count(*) FROM settings"), 2);
}

TEST_F(StoreStatements, DecisionUpsertKeepsTheUsersWord) {
    EXPECT_EQ(find_decision(store, "write essay", "app:word.exe").value(), std::nullopt);
    ASSERT_TRUE(upsert_decision(store, "write essay", "app:word.exe", DecisionVerdict::on_task,
                                "user", 10));
    ASSERT_TRUE(upsert_decision(store, "write essay", "app:word.exe", DecisionVerdict::off_task,
                                "user", 20));
    EXPECT_EQ(find_decision(store, "write essay", "app:word.exe").value(),
              (StoredDecision{DecisionVerdict::off_task, "user"}));
    // The second user write replaced both the verdict and the time: updated_at is 20, not 10.
    EXPECT_EQ(raw().query_int("SELECT updated_at FROM decisions"), 20);

    // Another source never replaces the user's decision, but the user replaces it.
    ASSERT_TRUE(upsert_decision(store, "write essay", "app:word.exe", DecisionVerdict::neutral,
                                "import", 30));
    EXPECT_EQ(find_decision(store, "write essay", "app:word.exe").value(),
              (StoredDecision{DecisionVerdict::off_task, "user"}));
    // Here the first row comes from import, so the user's write at 40 takes it over, verdict and
    // source both.
    ASSERT_TRUE(upsert_decision(store, "fix bug", "web:github.com", DecisionVerdict::neutral,
                                "import", 30));
    ASSERT_TRUE(upsert_decision(store, "fix bug", "web:github.com", DecisionVerdict::on_task,
                                "user", 40));
    EXPECT_EQ(find_decision(store, "fix bug", "web:github.com").value(),
              (StoredDecision{DecisionVerdict::on_task, "user"}));
    // Keys are exact: other case is another row.
    EXPECT_EQ(find_decision(store, "Fix bug", "web:github.com").value(), std::nullopt);
}

// Only user rows with an on_task verdict come back, by updated_at descending: b (9), e (7), a (5).
// Row c is off_task and row d comes from import, although both are newer.
TEST_F(StoreStatements, UserDecisionsNewestFirstOnlyUserOnTask) {
    RawDb db = raw();
    db.exec(
        "INSERT INTO decisions VALUES ('a', 'app:a.exe', 'on_task', 'user', 5),"
        "('b', 'app:b.exe', 'on_task', 'user', 9),"
        "('c', 'app:c.exe', 'off_task', 'user', 50),"
        "('d', 'app:d.exe', 'on_task', 'import', 60),"
        "('e', 'web:e.com', 'on_task', 'user', 7)");
    EXPECT_EQ(load_user_decisions(store).value(), (std::vector<UserDecision>{{"b", "app:b.exe"},
                                                                             {"e", "web:e.com"},
                                                                             {"a", "app:a.exe"}}));
}

// 2005 rows with updated_at from 1 to 2005; only the newest 2000 come back, so the list runs from
// task 2005 down to task 6, and tasks 1 to 5 are cut off.
TEST_F(StoreStatements, UserDecisionsStopAtTheNewest2000) {
    raw().exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2005) "
        "INSERT INTO decisions SELECT 'task ' || i, 'app:x.exe', 'on_task', 'user', i FROM n");
    auto rows = load_user_decisions(store);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2000u);
    EXPECT_EQ(rows->front().task_key, "task 2005");
    EXPECT_EQ(rows->back().task_key, "task 6");
}

// The good row is newer (9) and is read first; the bad row (5) comes next, and the whole call then
// fails with a program error instead of returning a partial list.
TEST_F(StoreStatements, UnreadableDecisionRowFailsTheWholeList) {
    const char* bad_values[] = {"X'6869'",
                                "CAST(X'FF61' AS TEXT)"};  // a blob; text that is not UTF-8
    for (const char* bad : bad_values) {
        SCOPED_TRACE(bad);
        RawDb db = raw();
        db.exec("DELETE FROM decisions");
        db.exec("INSERT INTO decisions VALUES ('good', 'app:a.exe', 'on_task', 'user', 9)");
        db.exec(std::string("INSERT INTO decisions VALUES (") + bad +
                ", 'app:b.exe', 'on_task', 'user', 5)");
        auto rows = load_user_decisions(store);
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error().origin, StoreError::Origin::program);
        // The failed read leaves the statement ready for the next run.
        db.exec("DELETE FROM decisions WHERE target_key = 'app:b.exe'");
        // The same prepared statement runs again after the bad row is gone and gives just the good
        // row, which needs the failed run to have left it reset.
        EXPECT_EQ(load_user_decisions(store).value().size(), 1u);
    }
}

TEST_F(StoreStatements, SessionRowsLifecycle) {
    auto first = insert_session(store, {"Write essay", 100, 1600, true, "{\"steps\":[]}"});
    ASSERT_TRUE(first);
    auto second = insert_session(store, {"Fix bug", 200, std::nullopt, false, "{}"});
    ASSERT_TRUE(second);
    // Each new row gets a larger id than the one before.
    EXPECT_GT(*second, *first);

    // Two open rows: the newer one is the open session.
    auto open = read_open_session_row(store);
    ASSERT_TRUE(open);
    ASSERT_TRUE(open->has_value());
    // The trailing 0 is the focus_secs of a row that has just been inserted.
    EXPECT_EQ(**open, (OpenSessionRow{*second, "Fix bug", 200, std::nullopt, false, "{}", 0}));

    // Focus and extra are written by id and read back through the open-row read.
    ASSERT_TRUE(save_session_focus(store, *second, 75));
    ASSERT_TRUE(save_session_extra(store, *second, "{\"cycle\":null}"));
    open = read_open_session_row(store);
    EXPECT_EQ((*open)->focus_secs, 75);
    EXPECT_EQ((*open)->extra, "{\"cycle\":null}");

    // Starting anew closes every open row.
    ASSERT_TRUE(close_open_sessions(store, 300));
    // Both open rows, the first and the second, now end at 300, so no open row is left.
    EXPECT_EQ(raw().query_int("SELECT count(*) FROM sessions WHERE ended_at = 300"), 2);
    EXPECT_EQ(read_open_session_row(store).value(), std::nullopt);

    // A session opened after the close is the only open row; close_session_row then ends it alone,
    // and the first row still has the locked value 1 written at insert.
    auto third = insert_session(store, {"Read", 400, 2200, true, "{}"});
    ASSERT_TRUE(third);
    open = read_open_session_row(store);
    EXPECT_EQ((*open)->ends_at, 2200);
    EXPECT_TRUE((*open)->locked);
    ASSERT_TRUE(close_session_row(store, *third, 500));
    EXPECT_EQ(raw().query_int("SELECT ended_at FROM sessions WHERE id = " + std::to_string(*third)),
              500);
    EXPECT_EQ(raw().query_int("SELECT locked FROM sessions WHERE id = " + std::to_string(*first)),
              1);
}

// save_session_focus stores -12 as 0, and read_open_session_row reads a -5 already in the table as
// 0, so a negative value reaches callers from neither side.
TEST_F(StoreStatements, NegativeFocusSecondsAreNeverBelowZero) {
    const std::int64_t id = start("Write", 100);
    ASSERT_TRUE(save_session_focus(store, id, -12));
    EXPECT_EQ(raw().query_int("SELECT focus_secs FROM sessions"), 0);
    raw().exec("UPDATE sessions SET focus_secs = -5");
    EXPECT_EQ(read_open_session_row(store).value()->focus_secs, 0);
}

// Each case starts from one fresh open row, changes one column by raw SQL and checks whether the
// read accepts it: NULL or non-JSON extra and any nonzero locked pass, while a wrong storage class
// or invalid UTF-8 fails the whole read.
TEST_F(StoreStatements, OpenSessionRowReadsStoredValuesStrictly) {
    struct Case {
        const char* name;
        const char* change;
        bool ok;
    };
    const Case cases[] = {
        {"NULL extra", "UPDATE sessions SET extra = NULL", true},
        {"extra that is not JSON", "UPDATE sessions SET extra = 'not json'", true},
        {"locked 2 reads as locked", "UPDATE sessions SET locked = 2", true},
        {"extra as a blob", "UPDATE sessions SET extra = X'7B7D'", false},
        {"extra not UTF-8", "UPDATE sessions SET extra = CAST(X'7BFF7D' AS TEXT)", false},
        {"start as text", "UPDATE sessions SET started_at = 'soon'", false},
        {"end as a real", "UPDATE sessions SET ends_at = 1.5", false},
        {"task as a blob", "UPDATE sessions SET task = X'41'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw().exec("DELETE FROM sessions");
        start("Write", 100);
        raw().exec(c.change);
        auto row = read_open_session_row(store);
        // When the result is not what was expected, the error text shows which column was
        // rejected.
        EXPECT_EQ(row.has_value(), c.ok) << (row ? "" : row.error().text());
    }
    raw().exec("DELETE FROM sessions");
    start("Write", 100);
    // Both lenient cases at once: a NULL extra comes back as nullopt and locked 2 comes back as
    // true.
    raw().exec("UPDATE sessions SET extra = NULL, locked = 2");
    auto row = read_open_session_row(store).value();
    EXPECT_EQ(row->extra, std::nullopt);
    EXPECT_TRUE(row->locked);
}

// last_task gives the task of the newest row exactly as stored, blanks included, and nullopt when
// there are no rows.
TEST_F(StoreStatements, LastTaskIsTheNewestRow) {
    EXPECT_EQ(last_task(store).value(), std::nullopt);
    start("Write essay", 100);
    start("  ", 200);
    EXPECT_EQ(last_task(store).value(), "  ");
}

// recent_tasks joins tasks that differ only in case or outer blanks and drops blank ones. It shows
// the newest spelling, lists newest first and keeps at most 8; after the ten rows below, Task 9
// down to Task 2 are the newest eight.
TEST_F(StoreStatements, RecentTasksOnePerTaskNewestFirst) {
    start("Write essay", 1);
    start("write essay", 2);
    start("Fix bug", 3);
    start("   ", 4);
    start("", 5);
    EXPECT_EQ(recent_tasks(store).value(), (std::vector<std::string>{"Fix bug", "write essay"}));

    // Outer blanks do not make another task; the newest spelling is shown as stored.
    start(" fix BUG ", 6);
    EXPECT_EQ(recent_tasks(store).value(), (std::vector<std::string>{" fix BUG ", "write essay"}));

    for (int i = 0; i < 10; ++i) start("Task " + std::to_string(i), 10 + i);
    auto recent = recent_tasks(store).value();
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent.front(), "Task 9");
    EXPECT_EQ(recent.back(), "Task 2");
}

// The first add for a day creates its row and later adds are summed into it: for 03-09 that is
// 3+6=9 and 0+9=9.
TEST_F(StoreStatements, DailyTotalsCreateThenAdd) {
    EXPECT_EQ(read_day_totals(store, "2026-03-09").value(), std::nullopt);
    ASSERT_TRUE(add_daily_totals(store, "2026-03-09", 3, 0));
    EXPECT_EQ(read_day_totals(store, "2026-03-09").value(), (DayTotals{3, 0}));
    ASSERT_TRUE(add_daily_totals(store, "2026-03-09", 6, 9));
    ASSERT_TRUE(add_daily_totals(store, "2026-03-10", 0, 4));
    EXPECT_EQ(read_day_totals(store, "2026-03-09").value(), (DayTotals{9, 9}));

    // The order of read_all_totals is not part of what is checked, so the rows are sorted by day;
    // each DayFocus keeps only the first of the two numbers.
    auto all = read_all_totals(store).value();
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.day < b.day; });
    EXPECT_EQ(all, (std::vector<DayFocus>{{"2026-03-09", 9}, {"2026-03-10", 0}}));
}

// Four different operations over three rounds leave exactly four statements on the connection, so
// each is prepared on first use and reused after that.
TEST_F(StoreStatements, EachStatementIsPreparedOncePerConnection) {
    auto count_prepared = [&] { return static_cast<int>(raw().statements().size()); };
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(set_setting(store, "k", "v"));
        ASSERT_TRUE(get_setting(store, "k"));
        ASSERT_TRUE(add_daily_totals(store, "2026-01-01", 1, 1));
        ASSERT_TRUE(read_day_totals(store, "2026-01-01"));
        EXPECT_EQ(count_prepared(), 4);
    }
    // No statement is left mid-run between operations.
    for (sqlite3_stmt* s : raw().statements()) EXPECT_EQ(sqlite3_stmt_busy(s), 0) << sqlite3_sql(s);
}

// A failure raised by SQLite keeps its origin, its result code and the connection's message.
TEST_F(StoreStatements, StoreErrorsCarryCodesAndText) {
    raw().exec("DROP TABLE daily_totals");
    auto added = add_daily_totals(store, "2026-01-01", 1, 1);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().origin, StoreError::Origin::sqlite);
    EXPECT_EQ(added.error().code, SQLITE_ERROR);
    EXPECT_EQ(added.error().text(), "no such table: daily_totals");
}

// Text with only whitespace, comments or an empty statement prepares to no statement at all;
// prepare_sql makes that a program error that quotes the text.
TEST_F(StoreStatements, ATextWithoutAStatementIsAnError) {
    for (const std::string_view sql : {"", "  \n\t", "-- nothing here", "/* nor here */", ";"}) {
        auto prepared = prepare_sql(store.handle(), sql);
        // Finalizes a statement that should not exist, so it is not leaked when the assertion
        // stops the test.
        if (prepared) sqlite3_finalize(*prepared);
        ASSERT_FALSE(prepared) << "\"" << sql << "\"";
        EXPECT_EQ(prepared.error().origin, StoreError::Origin::program);
        EXPECT_NE(prepared.error().text().find("\"" + std::string(sql) + "\""), std::string::npos)
            << prepared.error().text();
    }
    // A comment is allowed before a real statement.
    auto prepared = prepare_sql(store.handle(), "-- first a comment\nSELECT 1");
    ASSERT_TRUE(prepared) << prepared.error().text();
    EXPECT_NE(*prepared, nullptr);
    sqlite3_finalize(*prepared);
}

// A default-constructed Store has no connection; each operation returns an error, and this read
// reports SQLITE_MISUSE.
TEST(StoreClosed, EveryOperationFailsWithoutCrashing) {
    Store closed;
    EXPECT_FALSE(get_setting(closed, "settings"));
    EXPECT_FALSE(set_setting(closed, "settings", "{}"));
    EXPECT_FALSE(insert_session(closed, {"Write", 1, std::nullopt, false, "{}"}));
    auto read = read_all_totals(closed);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, SQLITE_MISUSE);
}

}  // namespace
}  // namespace harnwick
