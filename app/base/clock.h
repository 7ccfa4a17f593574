#pragma once
// Wall-clock time and the local calendar: the one place that asks the C
// library for local time. Every timed rule reads the time through now_secs, so
// a ManualClock can stand in for the system clock and tests never sleep.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace harnwick {

// The current time as whole Unix seconds (UTC), from the system clock or from
// the ManualClock in force.
std::int64_t now_secs();

// While an instance lives, now_secs returns its time instead of the system
// clock's (from any thread). Instances nest: the newest one wins and the
// previous one comes back when it goes.
class ManualClock {
public:
    explicit ManualClock(std::int64_t now);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void set(std::int64_t now);
    void advance(std::int64_t secs);
    std::int64_t now() const;

private:
    bool m_previous_active = false;
    std::int64_t m_previous_now = 0;
};

// The local time of day of `secs` on a 12-hour clock, "1:05 PM"; the empty
// text when the date cannot be represented.
std::string clock_12h(std::int64_t secs);

// Sums of times and durations that stop at the ends of the 64-bit range
// instead of overflowing: stored rows can hold any figure.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}
inline std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}
inline std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) {
        return (a < 0) == (b < 0) ? std::numeric_limits<std::int64_t>::max()
                                  : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

// A date of the proleptic Gregorian calendar; no time of day, no zone.
struct LocalDate {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1 to 12
    unsigned day = 1;    // 1 to 31
    auto operator<=>(const LocalDate&) const = default;
};

// A moment of the local calendar, to the minute.
struct LocalMoment {
    LocalDate date;
    std::uint32_t minute_of_day = 0;  // hours * 60 + minutes; seconds ignored
};

// The local calendar date at `secs`; none when the date cannot be represented.
std::optional<LocalDate> local_date(std::int64_t secs);
// The local date and time of day at `secs`; none when the date cannot be
// represented.
std::optional<LocalMoment> local_moment(std::int64_t secs);

// Whether `date` names a day of the calendar (30 February does not).
bool valid_date(const LocalDate& date);

// Days since 1970-01-01 (negative before it) and back; calendar days, so
// daylight-saving changes never skip or repeat a date.
std::int64_t days_from_civil(const LocalDate& date);
LocalDate civil_from_days(std::int64_t days);
LocalDate add_days(const LocalDate& date, std::int64_t days);

// 0 for Monday to 6 for Sunday.
unsigned weekday_index(const LocalDate& date);
// "Mon" to "Sun".
std::string_view weekday_label(const LocalDate& date);

// "%Y-%m-%d": year with at least four digits, month and day with two.
std::string format_date(const LocalDate& date);

// The local date at `secs` as "%Y-%m-%d", the key of the daily totals; the
// empty text when the date cannot be represented.
std::string day_key(std::int64_t secs);
// The key of the local date now (now_secs, so a ManualClock moves it too).
std::string today_key();

// Reads "%Y-%m-%d": a year of one to six digits, a month and a day of one or
// two digits each, nothing around them; none for text that is no date.
std::optional<LocalDate> parse_date(std::string_view text);

}  // namespace harnwick
