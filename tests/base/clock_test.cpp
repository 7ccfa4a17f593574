/*
 * Tests the clock helpers: a ManualClock that replaces the system time while it exists, local time
 * text in a chosen zone, and calendar dates with their parsing, formatting and arithmetic.
 * ScopedTimeZone sets the zone for one test, and local_time turns a local wall-clock time into the
 * epoch seconds the helpers take.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "app/base/clock.h"
#include "tests/support/local_time.h"

namespace harnwick {
namespace {

using testing::local_time;
using testing::ScopedTimeZone;

TEST(EngineClock, ManualClockStandsInForTheSystemClockAndNests) {
    // The real clock is read first so the end of the test can show that it comes back once every
    // ManualClock is gone.
    const std::int64_t real = now_secs();
    EXPECT_GT(real, 1'700'000'000);
    {
        ManualClock clock(1000);
        EXPECT_EQ(now_secs(), 1000);
        clock.advance(5);
        EXPECT_EQ(now_secs(), 1005);
        {
            // The inner ManualClock overrides the outer one only while it lives; afterwards the
            // outer value, already advanced to 1005, is seen again.
            ManualClock inner(7);
            EXPECT_EQ(now_secs(), 7);
        }
        EXPECT_EQ(now_secs(), 1005);
    }
    EXPECT_GE(now_secs(), real);
}

TEST(EngineClock, TwelveHourClockInLocalTime) {
    ScopedTimeZone zone("America/New_York");
    // 2026-03-09 is a Monday in daylight-saving time (UTC-4).
    const std::int64_t midnight = local_time(2026, 3, 9, 0, 0, 0);
    struct Case {
        std::int64_t offset;
        const char* text;
    };
    // The cases cover both ends of the twelve-hour wrap: hour 0 prints as 12 AM and hour 12 as 12
    // PM, and no hour has a leading zero.
    const Case cases[] = {
        {0, "12:00 AM"},
        {30 * 60, "12:30 AM"},
        {11 * 3600 + 59 * 60 + 59, "11:59 AM"},
        {12 * 3600, "12:00 PM"},
        {13 * 3600 + 5 * 60, "1:05 PM"},
        {23 * 3600 + 59 * 60, "11:59 PM"},
    };
    for (const auto& c : cases) EXPECT_EQ(clock_12h(midnight + c.offset), c.text) << c.offset;
    // The offset in force at that time: 12:00 UTC is 8 AM in summer, 7 AM in winter.
    EXPECT_EQ(clock_12h(1'783'339'200), "8:00 AM");  // 2026-07-06 12:00 UTC
    EXPECT_EQ(clock_12h(1'767'700'800), "7:00 AM");  // 2026-01-06 12:00 UTC
    // A time too large to convert gives an empty string rather than failing.
    EXPECT_EQ(clock_12h(std::numeric_limits<std::int64_t>::max()), "");
}

TEST(EngineClock, AZoneSetWhileTheProgramRunsIsFollowedAtOnce) {
    ScopedTimeZone zone("Europe/Berlin");
    const std::int64_t t = 1'797'463'800;  // Wed 2026-12-16 23:30 UTC
    // The same instant falls on different days in the two zones, so day_key and clock_12h have to
    // read the zone again on every call.
    EXPECT_EQ(day_key(t), "2026-12-17");
    EXPECT_EQ(clock_12h(t), "12:30 AM");
    // Changed behind the C library's back, as nothing tells it of a new zone.
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(day_key(t), "2026-12-16");
    EXPECT_EQ(clock_12h(t), "6:30 PM");
}

TEST(EngineClock, CalendarDatesParseFormatAndStep) {
    EXPECT_EQ(parse_date("2026-03-09"), (LocalDate{2026, 3, 9}));
    EXPECT_EQ(parse_date("2026-3-9"), (LocalDate{2026, 3, 9}));
    EXPECT_EQ(parse_date("2024-02-29"), (LocalDate{2024, 2, 29}));
    // Rejected inputs are impossible days, February 29 in a non-leap year, month 0 or 13,
    // surrounding spaces, an extra digit, the wrong separator and a missing day. Single-digit
    // month and day are allowed, as the line above shows.
    for (const char* bad : {"", "yesterday", "2026-02-30", "2025-02-29", "2026-13-01", "2026-00-10",
                            "2026-03-09 ", " 2026-03-09", "2026-03-091", "2026/03/09", "2026-03"}) {
        EXPECT_EQ(parse_date(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(format_date(LocalDate{2026, 3, 9}), "2026-03-09");
    EXPECT_EQ(add_days(LocalDate{2026, 3, 1}, -1), (LocalDate{2026, 2, 28}));
    EXPECT_EQ(add_days(LocalDate{2024, 12, 31}, 1), (LocalDate{2025, 1, 1}));
    // The round trip goes just before the epoch, so days_from_civil and civil_from_days must
    // handle negative day counts.
    EXPECT_EQ(civil_from_days(days_from_civil(LocalDate{1969, 12, 31})), (LocalDate{1969, 12, 31}));
    EXPECT_EQ(weekday_label(LocalDate{2026, 3, 9}), "Mon");
    // Day 0 and days just before it check the weekday arithmetic on both sides of zero.
    EXPECT_EQ(weekday_label(LocalDate{1970, 1, 1}), "Thu");
    EXPECT_EQ(weekday_label(LocalDate{1969, 12, 28}), "Sun");
}

TEST(EngineClock, LocalDateFollowsTheZone) {
    ScopedTimeZone zone("Pacific/Auckland");
    // 2026-03-09 11:30 UTC is already the evening of the 10th in New Zealand.
    EXPECT_EQ(local_date(1'773'055'800), (LocalDate{2026, 3, 10}));
}

TEST(DayKey, TodayFollowsTheManualClock) {
    ScopedTimeZone zone("UTC");
    // Starting the manual clock at 0 pins today_key to the epoch day in UTC. Advancing 30 minutes
    // from 23:30 then crosses midnight.
    ManualClock clock(0);
    EXPECT_EQ(today_key(), "1970-01-01");
    clock.set(1773099000);  // 2026-03-09 23:30 UTC
    EXPECT_EQ(today_key(), "2026-03-09");
    clock.advance(30 * 60);
    EXPECT_EQ(today_key(), "2026-03-10");
}

}  // namespace
}  // namespace harnwick
