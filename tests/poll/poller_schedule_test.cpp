#include <gtest/gtest.h>

#include <vector>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/poll/poll_tick.h"
#include "app/poll/scheduled_start.h"
#include "app/store/store.h"
#include "tests/poll/poller_fixture.h"

namespace harnwick {
namespace {

using testing::local_time;
using testing::ScopedTimeZone;

class ScheduledStart : public PollerTest {
protected:
    void SetUp() override {
        PollerTest::SetUp();
        state.settings.schedule = Schedule{true, {0, 1, 2, 3, 4}, 540, 50};
        platform.set_foreground(editor);
    }

    // One tick at a local time from a state without a session or a fired
    // day; the day the schedule fired for, if it started a session.
    std::optional<std::string> start_at(int year, int month, int day, int hour, int minute) {
        end_session_core(state);
        state.schedule_fired.reset();
        clock.set(local_time(year, month, day, hour, minute));
        const TickOutcome outcome = run_poll_tick(state, platform);
        if (!state.session) {
            EXPECT_TRUE(outcome.actions.empty());
            return std::nullopt;
        }
        EXPECT_FALSE(outcome.actions.empty());
        if (!outcome.actions.empty()) {
            EXPECT_EQ(outcome.actions.front(), SurfaceAction{action::ShowMain{}});
        }
        EXPECT_TRUE(outcome.publish);
        return state.schedule_fired;
    }

    // A tick at every whole minute from `from` to `to` (Unix seconds); each
    // session the schedule starts is ended at once, as by a user who does not
    // want it. When each one started.
    std::vector<std::int64_t> starts_between(std::int64_t from, std::int64_t to) {
        std::vector<std::int64_t> started;
        for (std::int64_t t = from; t < to; t += 60) {
            clock.set(t);
            run_poll_tick(state, platform);
            if (!state.session) continue;
            started.push_back(t);
            end_session_core(state);
        }
        return started;
    }
};

TEST_F(ScheduledStart, StartWindows) {
    // 2026-12-15 is a Tuesday, 2026-12-19 a Saturday.
    EXPECT_EQ(start_at(2026, 12, 15, 9, 0), "2026-12-15");
    EXPECT_EQ(start_at(2026, 12, 15, 9, 14), "2026-12-15");
    EXPECT_EQ(start_at(2026, 12, 15, 9, 15), std::nullopt);
    EXPECT_EQ(start_at(2026, 12, 15, 8, 59), std::nullopt);
    EXPECT_EQ(start_at(2026, 12, 19, 9, 0), std::nullopt);

    state.settings.schedule.start_minute = 1430;  // 23:50
    EXPECT_EQ(start_at(2026, 12, 15, 23, 55), "2026-12-15");
    EXPECT_EQ(start_at(2026, 12, 16, 0, 3), "2026-12-15");
    EXPECT_EQ(start_at(2026, 12, 16, 0, 5), std::nullopt);
    // Saturday 00:03 still belongs to Friday; Monday 00:03 to Sunday.
    EXPECT_EQ(start_at(2026, 12, 19, 0, 3), "2026-12-18");
    EXPECT_EQ(start_at(2026, 12, 14, 0, 3), std::nullopt);

    state.settings.schedule.start_minute = 1425;  // 23:45
    EXPECT_EQ(start_at(2026, 12, 15, 23, 59), "2026-12-15");
    EXPECT_EQ(start_at(2026, 12, 16, 0, 0), std::nullopt);

    state.settings.schedule.days.clear();
    EXPECT_EQ(start_at(2026, 12, 15, 23, 50), std::nullopt);
}

TEST_F(ScheduledStart, DaylightSavingDaysStartOnce) {
    ScopedTimeZone zone("Europe/Berlin");
    state.settings.schedule = Schedule{true, {6}, 2 * 60 + 30, 50};  // Sundays, 02:30
    // Sun 2027-03-28, 00:00 to 06:00: at 02:00 the clock goes on to 03:00
    // (01:00 UTC), skipping 02:30; the session comes at the first minute after.
    EXPECT_EQ(starts_between(1'806'188'400, 1'806'206'400),
              std::vector<std::int64_t>{1'806'195'600});
    EXPECT_EQ(state.schedule_fired, "2027-03-28");
    // Sun 2027-10-31, 00:00 to 06:00: at 03:00 the clock goes back to 02:00,
    // so 02:30 comes twice; only the first (00:30 UTC) starts a session.
    EXPECT_EQ(starts_between(1'824'933'600, 1'824'958'800),
              std::vector<std::int64_t>{1'824'942'600});
    EXPECT_EQ(state.schedule_fired, "2027-10-31");
}

TEST_F(ScheduledStart, StartsOncePerDayAndSamplesInTheSameRound) {
    clock.set(local_time(2026, 12, 15, 9, 2));
    const TickOutcome first = run_poll_tick(state, platform);
    EXPECT_EQ(first.actions, (SurfaceActions{action::ShowMain{}, action::Time{0, 0}}));
    ASSERT_TRUE(state.session);
    EXPECT_EQ(state.session->task, "Focus");
    EXPECT_FALSE(state.session->locked);
    EXPECT_EQ(state.session->ends_at, now_secs() + 50 * 60);
    EXPECT_FALSE(state.session->cycle);
    EXPECT_FALSE(state.session->allow_only);
    EXPECT_TRUE(state.session->steps.empty());
    EXPECT_EQ(state.tracking.last_tick, now_secs());
    EXPECT_EQ(state.tracking.status, FocusStatus::on_task);
    EXPECT_EQ(state.schedule_fired, "2026-12-15");
    EXPECT_EQ(get_setting(state.db, "schedule_fired").value_or(std::nullopt), "2026-12-15");

    // The user ends it inside the window: no second session that day.
    end_session_core(state);
    clock.advance(60);
    EXPECT_TRUE(run_poll_tick(state, platform).actions.empty());
    EXPECT_FALSE(state.session);
    // The next scheduled day starts again.
    clock.set(local_time(2026, 12, 16, 9, 0));
    run_poll_tick(state, platform);
    EXPECT_TRUE(state.session);
    EXPECT_EQ(get_setting(state.db, "schedule_fired").value_or(std::nullopt), "2026-12-16");
}

TEST_F(ScheduledStart, LengthAndTask) {
    struct Case {
        std::uint16_t length;
        std::string last_task;
        std::int64_t minutes;
        std::string task;
    };
    const Case cases[] = {
        {0, "", 1, "Focus"},
        {900, " \t ", 720, "Focus"},
        {720, "  Draft the essay ", 720, "  Draft the essay "},
        {1, "Plan", 1, "Plan"},
    };
    for (const auto& c : cases) {
        if (!c.last_task.empty()) {
            auto id = insert_session(state.db, NewSessionRow{c.last_task, now_secs(), std::nullopt,
                                                             false, "{}"});
            ASSERT_TRUE(id);
            ASSERT_TRUE(close_session_row(state.db, *id, now_secs()));
        }
        state.settings.schedule.length_mins = c.length;
        ASSERT_TRUE(start_at(2026, 12, 15, 9, 5)) << c.length;
        EXPECT_EQ(state.session->ends_at, now_secs() + c.minutes * 60) << c.length;
        EXPECT_EQ(state.session->task, c.task);
        end_session_core(state);
        // Leave the newest row to the next case.
        auto last =
            insert_session(state.db, NewSessionRow{"", now_secs(), std::nullopt, false, "{}"});
        ASSERT_TRUE(last);
        ASSERT_TRUE(close_session_row(state.db, *last, now_secs()));
    }
}

TEST_F(ScheduledStart, OnlyWhenNothingElseIsGoingOn) {
    state.settings.onboarded = false;
    EXPECT_EQ(start_at(2026, 12, 15, 9, 0), std::nullopt);
    state.settings.onboarded = true;
    for (const Guide guide : {Guide::task, Guide::nudge, Guide::break_}) {
        state.settings.guide = guide;
        clock.set(local_time(2026, 12, 15, 9, 0));
        EXPECT_TRUE(run_poll_tick(state, platform).actions.empty());
        EXPECT_FALSE(state.session);
    }
    state.settings.guide.reset();
    // A running session is left alone and the day is not used up.
    clock.set(local_time(2026, 12, 15, 8, 30));
    start(std::nullopt, std::nullopt, "Own session");
    clock.set(local_time(2026, 12, 15, 9, 0));
    run_poll_tick(state, platform);
    EXPECT_EQ(state.session->task, "Own session");
    EXPECT_FALSE(state.schedule_fired);
}

TEST_F(ScheduledStart, AStoreThatCannotStartTriesAgainNextTick) {
    clock.set(local_time(2026, 12, 15, 9, 0));
    Store open = std::move(state.db);
    // A store that is not open refuses every statement.
    EXPECT_TRUE(run_poll_tick(state, platform).actions.empty());
    EXPECT_FALSE(state.session);
    EXPECT_FALSE(state.schedule_fired);
    state.db = std::move(open);
    clock.advance(3);
    run_poll_tick(state, platform);
    EXPECT_TRUE(state.session);
}

}  // namespace
}  // namespace harnwick
