// A store that cannot take a tick's seconds for a while (another program
// holding the file, a full disk) loses none of them: they go in, once, with
// the first write that succeeds, on the day they were counted in.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/base/clock.h"
#include "app/engine/session_core.h"
#include "app/engine/snapshot.h"
#include "app/engine/stats.h"
#include "app/poll/poll_tick.h"
#include "app/store/store.h"
#include "tests/poll/poller_fixture.h"
#include "tests/support/local_time.h"
#include "tests/support/private_mount.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_raw.h"
#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

using StoreFaults = PollerTest;

// Counts each wait for the file that the store starts and gives up at once,
// in place of the busy timeout: how often a tick would sit out those two
// seconds with the state locked, without the test sitting them out.
int count_wait(void* waits, int attempt) {
    if (attempt == 0) ++*static_cast<int*>(waits);
    return 0;
}

std::int64_t stored_focus_of_session(Store& store, std::int64_t id) {
    return testing::RawDb(store.handle())
        .query_int("SELECT focus_secs FROM sessions WHERE id = " + std::to_string(id))
        .value_or(-1);
}

std::string lines_of(int count, const std::string& line) {
    std::string out;
    for (int i = 0; i < count; ++i) out += line;
    return out;
}

TEST_F(StoreFaults, AFileAnotherProgramHoldsIsWaitedForOncePerTickAndLosesNoSeconds) {
    start();
    const std::int64_t id = state.session->id;
    tick(editor);
    int waits = 0;
    sqlite3_busy_handler(state.db.handle(), count_wait, &waits);
    testing::RawDb other(sqlite3_db_filename(state.db.handle(), "main"));
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));

    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) step(editor);
    for (int i = 0; i < 2; ++i) step(news);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(waits, 5) << "one wait per tick, for all of its writes";
    EXPECT_EQ(printed, lines_of(5, "harnwick: add totals: database is locked\n"));
    EXPECT_EQ(stored_totals(), (DayTotals{0, 0}));
    // What the user sees counts the seconds the store has not taken yet.
    EXPECT_EQ(build_snapshot(state).today, (DayTotals{9, 6}));
    EXPECT_EQ(get_stats(state).today_secs, 9);

    ASSERT_TRUE(other.exec("COMMIT"));
    step(editor);
    EXPECT_EQ(stored_totals(), (DayTotals{12, 6}));
    EXPECT_EQ(state.session_focus, 12);
    EXPECT_EQ(stored_focus_of_session(state.db, id), 12);
    // Stored once: the next ticks add only their own seconds.
    step(editor);
    EXPECT_EQ(stored_totals(), (DayTotals{15, 6}));
    EXPECT_EQ(build_snapshot(state).today, (DayTotals{15, 6}));
}

// Seconds kept over midnight and past the session's end: each day gets its
// own, the ended session its whole focus, even when only a tick without a
// session finds the file free again.
TEST_F(StoreFaults, KeptSecondsStayWithTheirDayAndTheirSession) {
    clock.set(testing::local_time(2026, 12, 15, 23, 59, 54));
    start(std::nullopt);
    const std::int64_t id = state.session->id;
    tick(editor);
    testing::RawDb other(sqlite3_db_filename(state.db.handle(), "main"));
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    sqlite3_busy_timeout(state.db.handle(), 0);

    ::testing::internal::CaptureStderr();
    step(editor);  // 23:59:57
    step(news);    // 00:00:00, the next day
    step(editor);
    end_session_core(state);
    tick(std::nullopt);
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(state.session);

    ASSERT_TRUE(other.exec("ROLLBACK"));
    tick(std::nullopt);
    EXPECT_EQ(read_day_totals(state.db, "2026-12-15").value(), (DayTotals{3, 0}));
    EXPECT_EQ(read_day_totals(state.db, "2026-12-16").value(), (DayTotals{3, 3}));
    EXPECT_EQ(stored_focus_of_session(state.db, id), 6);
    tick(std::nullopt);
    EXPECT_EQ(stored_totals(), (DayTotals{6, 3}));
}

// A write that fails for a reason that waiting will not cure (a trigger that
// raises an error, a table that is gone) is named under its own statement and
// holds back neither the other write nor the next ticks: its seconds are
// dropped, the other's go in on every tick.
struct ForGoodCase {
    const char* name;  // the case's test name
    const char* breaking_sql;
    const char* printed;  // one such line per tick
    bool totals_stored;
    bool session_focus_stored;
};

class StoreFaultsForGood : public PollerTest, public ::testing::WithParamInterface<ForGoodCase> {};

TEST_P(StoreFaultsForGood, AWriteThatFailsForGoodIsNamedAndHoldsBackNotTheOther) {
    const ForGoodCase& c = GetParam();
    start();
    const std::int64_t id = state.session->id;
    tick(editor);
    ASSERT_TRUE(testing::RawDb(state.db.handle()).exec(c.breaking_sql));

    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) step(editor);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, lines_of(3, c.printed));
    EXPECT_EQ(state.session_focus, 9);
    if (c.totals_stored) {
        EXPECT_EQ(read_day_totals(state.db, "2026-12-15").value(), (DayTotals{9, 0}));
    }
    if (c.session_focus_stored) {
        EXPECT_EQ(stored_focus_of_session(state.db, id), 9);
    }
    EXPECT_TRUE(state.unsaved_time.empty()) << "seconds that can never go in are kept";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, StoreFaultsForGood,
    ::testing::Values(ForGoodCase{"TheSessionRowRefuses",
                                  "CREATE TRIGGER no_focus BEFORE UPDATE OF focus_secs ON sessions "
                                  "BEGIN SELECT RAISE(ABORT, 'no focus here'); END",
                                  "harnwick: session focus: no focus here\n", true, false},
                      ForGoodCase{"TheSessionRowTakesBackTheWholeTransaction",
                                  "CREATE TRIGGER no_focus BEFORE UPDATE OF focus_secs ON sessions "
                                  "BEGIN SELECT RAISE(ROLLBACK, 'no focus here'); END",
                                  "harnwick: session focus: no focus here\n", true, false},
                      ForGoodCase{"TheDaysTotalsRefuse",
                                  "CREATE TRIGGER no_totals BEFORE INSERT ON daily_totals "
                                  "BEGIN SELECT RAISE(FAIL, 'no totals here'); END",
                                  "harnwick: add totals: no totals here\n", false, true},
                      ForGoodCase{"TheDaysTotalsAreGone", "DROP TABLE daily_totals",
                                  "harnwick: add totals: no such table: daily_totals\n", false,
                                  true}),
    [](const auto& test) { return std::string(test.param.name); });

// A full disk refuses the tick's writes until room is made; then the first
// tick stores everything counted meanwhile.
TEST(StoreFaultsOnDisk, AFullDiskLosesNoSecondsOnceThereIsRoomAgain) {
    testing::TempDir folder;
    const auto refused = testing::on_private_tmpfs(folder.path(), 1 << 20, [](const auto& disk) {
        ManualClock clock(testing::local_time(2026, 12, 15, 10, 0));
        auto state = testing::state_with_catalog(disk.path());
        ASSERT_TRUE(state) << state.error();
        state->settings.onboarded = true;
        ASSERT_TRUE(start_session_core(*state, "Write the quarterly report", std::nullopt, false,
                                       {}, std::nullopt, std::nullopt));
        const std::int64_t id = state->session->id;
        testing::ScriptedPlatform platform;
        platform.set_foreground(window_of("code.exe", "report.md - Code"));
        const auto stored_focus = [&] {
            auto day = read_day_totals(state->db, "2026-12-15");
            return day && *day ? (*day)->focus_secs : 0;
        };
        run_poll_tick(*state, platform);

        ASSERT_GT(disk.fill_up("filler"), 0u);
        ::testing::internal::CaptureStderr();
        // The log may have room left in its last block for a commit or two.
        for (int i = 0; i < 40 && stored_focus() == state->session_focus; ++i) {
            clock.advance(3);
            run_poll_tick(*state, platform);
        }
        for (int i = 0; i < 3; ++i) {
            clock.advance(3);
            run_poll_tick(*state, platform);
        }
        const std::string printed = ::testing::internal::GetCapturedStderr();
        ASSERT_LT(stored_focus(), state->session_focus) << "the full disk took every write";
        EXPECT_NE(printed.find("harnwick: add totals: database or disk is full"), std::string::npos)
            << printed;

        std::filesystem::remove(disk / "filler");
        clock.advance(3);
        run_poll_tick(*state, platform);
        EXPECT_EQ(stored_focus(), state->session_focus);
        EXPECT_EQ(stored_focus_of_session(state->db, id), state->session_focus);
        EXPECT_EQ(testing::RawDb(state->db.handle()).query_text("PRAGMA integrity_check"), "ok");
    });
    if (refused) GTEST_SKIP() << "no private tmpfs to fill: " << *refused;
}

}  // namespace
}  // namespace harnwick
