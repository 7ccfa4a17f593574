/*
 * Tests the session core against a real store file. It covers how a session's end time comes from
 * minutes or a cycle, how starting writes the row and resets per-session tracking, and how
 * refusals and store failures behave. It also covers how tick seconds reach today's totals and the
 * session row, how ending closes the row, and which open rows a restore brings back. Each test
 * drives the free engine functions on the fixture's `state`, then checks both memory and the rows
 * through raw SQL.
 */
#include <gtest/gtest.h>

#include "app/base/clock.h"
#include "app/engine/session_core.h"
#include "tests/engine/engine_store_fixture.h"
#include "tests/support/local_time.h"

namespace harnwick {
namespace {

using testing::local_time;
using testing::ScopedTimeZone;

// Seconds per minute, so that expected instants read as t0 plus a number of minutes.
constexpr std::int64_t min = 60;

class EngineSession : public EngineStoreTest {
protected:
    // Declared before the clock on purpose: members are built in declaration order, so the zone is
    // already in force when local_time builds the clock's start. It also fixes day_key and the
    // "1:05 PM" text on any machine.
    ScopedTimeZone zone{"Europe/Berlin"};
    // 2026-03-09 12:00 local time.
    ManualClock clock{local_time(2026, 3, 9, 12, 0, 0)};
    // Built after the clock, so it holds the clock's start; every expected time below is an offset
    // from it.
    std::int64_t t0 = clock.now();

    // Sets every tracking field to a value unlike its default, so that expect_tracking_reset
    // proves a reset happened rather than passing on untouched defaults.
    void dirty_tracking() {
        state.tracking.last_tick = 1;
        state.tracking.drift_since = 2;
        state.tracking.last_nudge_at = 3;
        state.tracking.drift_window = 4;
        state.tracking.block_window = 5;
        state.tracking.shown_banner = ShownBanner{Banner::drift, 0, 9};
        state.tracking.nudge_count = 3;
        state.tracking.block_shown = true;
        state.tracking.in_break = InBreak::yes;
        state.tracking.status = FocusStatus::drifting;
    }

    // Every member, and so any that is added later.
    void expect_tracking_reset() { EXPECT_EQ(state.tracking, SessionTracking{}); }

    // Always uses the task "Write essay" and passes no allow list. Note that steps come before the
    // cycle in start_session_core's argument order, unlike this helper's.
    std::expected<void, std::string> start(std::optional<std::int64_t> minutes, bool locked = false,
                                           std::optional<Cycle> cycle = std::nullopt,
                                           std::vector<Step> steps = {}) {
        return start_session_core(state, "Write essay", minutes, locked, std::move(steps), cycle,
                                  std::nullopt);
    }

    // The column text is spliced into the SQL, so it may be any expression over the newest row,
    // the one with the highest id. "NULL" covers both no row and a NULL value, so expectations
    // compare plain strings.
    std::string row(const std::string& column) {
        return query("SELECT " + column + " FROM sessions ORDER BY id DESC LIMIT 1")
            .value_or("NULL");
    }
};

// A cycle with rounds ends after its work and the breaks between them. For example, 4 rounds of 25
// and 5 give 4*25 + 3*5 = 115 minutes, with no break after the last. With 1 round the end is 25
// minutes, so no break is counted.
TEST_F(EngineSession, EndTimeTable) {
    struct Case {
        std::optional<std::int64_t> minutes;
        std::optional<Cycle> cycle;
        std::optional<std::int64_t> ends_at;
    };
    // An endless cycle yields no end even when 50 minutes are given, so the cycle decides over the
    // minutes. Plain minutes count only from 1 to 1440; 0, -5 and 1441 give no end, and so does
    // giving nothing at all.
    const Case cases[] = {
        {std::nullopt, Cycle{25, 5, 4}, t0 + 115 * min},
        {std::nullopt, Cycle{25, 5, 1}, t0 + 25 * min},
        {50, Cycle{25, 5, std::nullopt}, std::nullopt},
        {1, std::nullopt, t0 + min},
        {1440, std::nullopt, t0 + 1440 * min},
        {1441, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt},
        {-5, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // -99 in the failure message marks a case without minutes.
        EXPECT_EQ(session_end_time(t0, c.minutes, c.cycle), c.ends_at) << c.minutes.value_or(-99);
    }
}

TEST_F(EngineSession, StartStoresTheRowAndKeepsTheLockOnlyWithAnEnd) {
    // The tracking, wrap-up and focus state is made stale on purpose, to show that a successful
    // start clears all of it.
    dirty_tracking();
    state.wrap_secs = 40;
    state.session_focus = 99;
    const std::vector<Step> steps = {{"Outline", false}, {"Draft", true}};
    // A 50-minute end exists, so the lock is kept here, unlike in the loop below.
    ASSERT_TRUE(start(50, true, std::nullopt, steps));
    expect_tracking_reset();
    ASSERT_TRUE(state.session);
    EXPECT_EQ(state.session->task, "Write essay");
    EXPECT_EQ(state.session->ends_at, t0 + 50 * min);
    EXPECT_TRUE(state.session->locked);
    EXPECT_EQ(state.session->started_at, t0);
    EXPECT_EQ(state.session->steps, steps);
    EXPECT_EQ(state.session_focus, 0);
    EXPECT_FALSE(state.wrap_secs);
    EXPECT_EQ(row("id"), std::to_string(state.session->id));
    // The open row stores locked as 1 and leaves ended_at NULL until the session ends.
    EXPECT_EQ(
        row("task || '|' || started_at || '|' || ends_at || '|' || locked || '|' || ifnull(ended_at, 'open')"),
        "Write essay|" + std::to_string(t0) + "|" + std::to_string(t0 + 50 * min) + "|1|open");
    // The extra column holds steps, cycle and allow list as JSON in this key order, with null for
    // an absent cycle or allow list.
    EXPECT_EQ(
        row("extra"),
        R"({"steps":[{"text":"Outline","done":false},{"text":"Draft","done":true}],"cycle":null,"allow_only":null})");

    // A lock without an end is dropped: open sessions and endless cycles.
    for (const auto& cycle :
         {std::optional<Cycle>{}, std::optional<Cycle>{Cycle{25, 5, std::nullopt}}}) {
        // The previous session must be ended first, because start refuses while one runs. The
        // first pass has no cycle and 0 minutes (no end); the second has an endless cycle, where
        // its 50 minutes are ignored.
        end_session_core(state);
        ASSERT_TRUE(start(cycle ? 50 : 0, true, cycle));
        EXPECT_FALSE(state.session->locked);
        EXPECT_FALSE(state.session->ends_at);
        EXPECT_EQ(row("locked || '|' || ifnull(ends_at, 'none')"), "0|none");
    }
    // The newest row is the endless-cycle one. Its cycle is stored as an object with rounds null,
    // and its steps as an empty array.
    EXPECT_EQ(
        row("extra"),
        R"({"steps":[],"cycle":{"work_mins":25,"break_mins":5,"rounds":null},"allow_only":null})");
}

TEST_F(EngineSession, RefusesWhileASessionRuns) {
    ASSERT_TRUE(start(65, true));
    const auto running = state.session;
    state.tracking.status = FocusStatus::drifting;
    // A locked session whose end is still ahead is named with that end in local 12-hour time:
    // 12:00 plus 65 minutes gives 1:05 PM.
    EXPECT_EQ(start(10).error(), "A locked session is running until 1:05 PM.");
    // Once the clock reaches ends_at exactly, the lock no longer counts, and the generic refusal
    // appears instead.
    clock.set(t0 + 65 * min);  // locked, but its end has come
    EXPECT_EQ(start(10).error(), "A session is already running.");
    // A refusal changes nothing: the session, its tracking status and the row count stay as they
    // were. Compare the store failure below, which does reset tracking.
    EXPECT_EQ(state.session, running);
    EXPECT_EQ(state.tracking.status, FocusStatus::drifting);
    EXPECT_EQ(query("SELECT count(*) FROM sessions"), "1");

    end_session_core(state);
    // A session without an end blocks a new start just as a timed one does.
    ASSERT_TRUE(start(std::nullopt));
    EXPECT_EQ(start(10).error(), "A session is already running.");
}

TEST_F(EngineSession, StoreFailureRefusesTheStartButClosesLeftoverRows) {
    // An open row left from an earlier run, which start closes before inserting its own.
    exec(
        "INSERT INTO sessions (task, started_at, ends_at, locked) VALUES ('left over', 5, NULL, 0)");
    // Every insert into sessions now aborts, so only the new row's write fails.
    exec(
        "CREATE TRIGGER no_new_sessions BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
    dirty_tracking();
    state.wrap_secs = 12;
    // The store's own message follows the fixed prefix.
    EXPECT_EQ(start(30).error(), "Couldn't save the session: disk on fire");
    EXPECT_FALSE(state.session);
    expect_tracking_reset();
    // The leftover row was closed with the current time, and that close stays stored even though
    // the insert after it failed.
    EXPECT_EQ(query("SELECT ended_at FROM sessions WHERE task = 'left over'"), std::to_string(t0));

    // The first statement failing refuses the same way.
    exec("DROP TRIGGER no_new_sessions");
    // Reopens the leftover row so that closing it is attempted again.
    exec("UPDATE sessions SET ended_at = NULL");
    exec(
        "CREATE TRIGGER no_closing BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    EXPECT_EQ(start(30).error(), "Couldn't save the session: read-only");
    // Closing leftovers fails first, so no insert is attempted and the count stays at 1.
    EXPECT_EQ(query("SELECT count(*) FROM sessions"), "1");
}

TEST_F(EngineSession, TimeGoesIntoTodaysTotalsAndTheSessionRow) {
    ASSERT_TRUE(start(std::nullopt));
    const std::string id = std::to_string(state.session->id);
    state.current_target = Target{"code.exe", "main.cpp", std::nullopt, std::nullopt, false};
    // apply_time adds up only the Time actions in the list: focus 30+0+0 = 30 and drift 12. The
    // nudge and block actions in between do not stop the sum.
    SurfaceActions tick = {action::Time{30, 0}, action::Nudge{Banner::break_start, t0},
                           action::Time{0, 0}, action::Time{0, 12}, action::HideBlock{}};
    apply_time(state, tick);
    EXPECT_FALSE(state.nudge_context);  // only a drift banner remembers its target
    apply_time(state, {action::Time{15, 3}, action::Nudge{Banner::drift, 0}});
    EXPECT_EQ(state.nudge_context, state.current_target);

    // The day key is the local date under the fixture's zone.
    const std::string day = day_key(t0);
    EXPECT_EQ(day, "2026-03-09");
    // Focus 30+15 = 45 and drift 12+3 = 15 from the two ticks.
    EXPECT_EQ(query("SELECT focus_secs || '|' || drift_secs FROM daily_totals WHERE day = '" + day +
                    "'"),
              "45|15");
    // The session counts only focus seconds; drift is left out.
    EXPECT_EQ(state.session_focus, 45);
    EXPECT_EQ(query("SELECT focus_secs FROM sessions WHERE id = " + id), "45");

    // Past midnight the seconds count for the new day.
    clock.set(local_time(2026, 3, 10, 0, 0, 5));
    // The new day's row starts from these 5 seconds. The session total becomes 50.
    apply_time(state, {action::Time{5, 0}});
    EXPECT_EQ(query("SELECT focus_secs FROM daily_totals WHERE day = '2026-03-10'"), "5");

    // A write that fails for good (a trigger raising an error) is logged under
    // its own statement and its seconds are lost; the session row still takes
    // its figure, and the next writes store only their own seconds. (What a
    // busy or full file refuses is kept: tests/poll/poller_store_faults_test.)
    exec(
        "CREATE TRIGGER no_totals BEFORE INSERT ON daily_totals BEGIN SELECT RAISE(ABORT, 'no totals'); END");
    ::testing::internal::CaptureStderr();
    apply_time(state, {action::Time{10, 0}});
    // The log line names the failing statement as "add totals".
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "harnwick: add totals: no totals\n");
    // The session still gains the 10 seconds (50 + 10 = 60), though today's totals lost them.
    EXPECT_EQ(state.session_focus, 60);
    EXPECT_EQ(query("SELECT focus_secs FROM sessions WHERE id = " + id), "60");
    exec("DROP TRIGGER no_totals");
    apply_time(state, {action::Time{1, 2}});
    // The lost 10 seconds are not retried: the new day holds 5+1+1 = 7 focus and 2 drift, and the
    // session 60+1+1 = 62.
    apply_time(state, {action::Time{1, 0}});
    EXPECT_EQ(
        query("SELECT focus_secs || '|' || drift_secs FROM daily_totals WHERE day = '2026-03-10'"),
        "7|2");
    EXPECT_EQ(query("SELECT focus_secs FROM sessions WHERE id = " + id), "62");
}

TEST_F(EngineSession, EndClosesTheRowAndKeepsTheWrapUpSeconds) {
    ASSERT_TRUE(start(25));
    const std::string id = std::to_string(state.session->id);
    // 90 focus seconds, which become the wrap-up seconds when the session ends.
    apply_time(state, {action::Time{90, 0}});
    // Guide and target state are set so the end can be seen clearing them.
    state.settings.guide = Guide::nudge;
    state.guide_banner_shown = true;
    state.nudge_context = Target{};
    state.current_target = Target{};
    dirty_tracking();
    // Ending 100 s in, well before the 25-minute end, shows that ended_at records the clock and
    // not ends_at.
    clock.advance(100);
    // Ending asks the surfaces to hide both the nudge and the block banners.
    const SurfaceActions actions = end_session_core(state);
    EXPECT_EQ(actions, (SurfaceActions{action::HideNudge{}, action::HideBlock{}}));
    EXPECT_FALSE(state.session);
    EXPECT_EQ(state.wrap_secs, 90);
    EXPECT_EQ(state.session_focus, 0);
    expect_tracking_reset();
    EXPECT_FALSE(state.settings.guide || state.guide_banner_shown || state.nudge_context ||
                 state.current_target);
    EXPECT_EQ(query("SELECT ended_at || '|' || focus_secs FROM sessions WHERE id = " + id),
              std::to_string(t0 + 100) + "|90");
    // The cleared guide is also written to the stored settings, as null.
    const auto stored = query("SELECT value FROM settings WHERE key = 'settings'");
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find(R"("guide":null)"), std::string::npos);

    // Ending with nothing running still resets and leaves the wrap-up alone.
    dirty_tracking();
    EXPECT_EQ(end_session_core(state), (SurfaceActions{action::HideNudge{}, action::HideBlock{}}));
    EXPECT_EQ(state.wrap_secs, 90);
    expect_tracking_reset();

    ASSERT_TRUE(start(25));
    // Negative focus is not carried over: the wrap-up becomes 0 instead.
    state.session_focus = -5;
    end_session_core(state);
    EXPECT_EQ(state.wrap_secs, 0);
}

TEST_F(EngineSession, RestoreBringsBackFreshRowsAndClosesStaleOnes) {
    // Inserts a locked 'Read' row with the given end, raw SQL extra literal and focus. It returns
    // the new id as text.
    const auto insert = [&](std::int64_t started, std::optional<std::int64_t> ends,
                            const std::string& extra, std::int64_t focus) {
        exec(
            "INSERT INTO sessions (task, started_at, ends_at, locked, extra, focus_secs) VALUES ('Read', " +
            std::to_string(started) + ", " + (ends ? std::to_string(*ends) : "NULL") + ", 1, " +
            extra + ", " + std::to_string(focus) + ")");
        return query("SELECT max(id) FROM sessions").value();
    };
    struct Case {
        const char* name;
        std::int64_t started;
        std::optional<std::int64_t> ends;
        bool restored;
    };
    // Open rows come back only while younger than 43200 s, which is 12 hours. Rows with an end
    // come back only if that end is still strictly ahead, so ending exactly now counts as stale.
    const Case cases[] = {
        {"open, 43199 s old", t0 - 43199, std::nullopt, true},
        {"open, 43200 s old", t0 - 43200, std::nullopt, false},
        {"ends now", t0 - 600, t0, false},
        {"ends in a second", t0 - 600, t0 + 1, true},
        {"ended long ago", t0 - 90000, t0 - 80000, false},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty table, so restore sees just its one row.
        exec("DELETE FROM sessions");
        const std::string id = insert(c.started, c.ends,
                                      R"('{"steps":[{"text":"a","done":true}],"cycle":[25,5,2]}')",
                                      70);
        auto restored = restore_open_session(state.db, t0);
        ASSERT_TRUE(restored) << restored.error().text();
        EXPECT_EQ(restored->session.has_value(), c.restored) << c.name;
        if (restored->session) {
            EXPECT_EQ(std::to_string(restored->session->id), id);
            EXPECT_EQ(restored->session->started_at, c.started);
            EXPECT_EQ(restored->session->ends_at, c.ends);
            EXPECT_TRUE(restored->session->locked);
            EXPECT_EQ(restored->session->steps, (std::vector<Step>{{"a", true}}));
            EXPECT_EQ(restored->session->cycle, (Cycle{25, 5, 2}));
            EXPECT_EQ(restored->session_focus, 70);
            // A restored row stays open in the store.
            EXPECT_EQ(query("SELECT ended_at FROM sessions WHERE id = " + id), std::nullopt);
        } else {
            EXPECT_EQ(restored->session_focus, 0);
            // A stale row is closed with the restore time, and no focus is carried into memory.
            EXPECT_EQ(query("SELECT ended_at FROM sessions WHERE id = " + id), std::to_string(t0))
                << c.name;
        }
    }

    exec("DELETE FROM sessions");
    // An empty table is not an error; it just restores nothing.
    auto none = restore_open_session(state.db, t0);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->session);

    // A bad extra restores the session without extras; negative focus as 0.
    insert(t0 - 60, std::nullopt, "'not json'", -5);
    auto bare = restore_open_session(state.db, t0);
    ASSERT_TRUE(bare && bare->session);
    EXPECT_TRUE(bare->session->steps.empty());
    EXPECT_FALSE(bare->session->cycle);
    EXPECT_EQ(bare->session_focus, 0);

    // Closing a stale row that the store refuses fails the restore.
    exec("UPDATE sessions SET started_at = 0");
    exec(
        "CREATE TRIGGER no_closing BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'locked file'); END");
    auto failed = restore_open_session(state.db, t0);
    ASSERT_FALSE(failed);
    // The store's error text is passed through unchanged as the restore's failure.
    EXPECT_EQ(failed.error().text(), "locked file");
}

}  // namespace
}  // namespace harnwick
