#include "app/base/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>

#include <fmt/format.h>

namespace harnwick {
namespace {

// The manual clock is process-wide: the poll, bridge and main threads must all
// see the same time a test set.
std::atomic<bool> g_manual_active{false};
std::atomic<std::int64_t> g_manual_now{0};

std::optional<std::tm> local_tm(std::int64_t secs) {
    if (secs < std::numeric_limits<std::time_t>::min() ||
        secs > std::numeric_limits<std::time_t>::max()) {
        return std::nullopt;
    }
    const auto t = static_cast<std::time_t>(secs);
    // localtime_r keeps the zone the C library read first, while the program
    // runs for days in the tray: after travel or a corrected setting the day
    // keys, the schedule and the clock texts would keep the old zone until a
    // restart. tzset looks again each time, cheaply: glibc compares TZ with
    // the text it read last, and without TZ stats /etc/localtime, reading the
    // file again only when it is another file or has changed.
    tzset();
    std::tm out{};
    if (localtime_r(&t, &out) == nullptr) return std::nullopt;
    return out;
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) {
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap(year)) return 29;
    return lengths[month - 1];
}

// Reads `min` to `max` ASCII digits at `pos`.
std::optional<std::int64_t> read_digits(std::string_view text, std::size_t& pos, std::size_t min,
                                        std::size_t max) {
    std::int64_t value = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < max && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    if (count < min) return std::nullopt;
    // More digits than allowed is not a shorter field followed by garbage.
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return std::nullopt;
    return value;
}

}  // namespace

std::int64_t now_secs() {
    if (g_manual_active.load()) return g_manual_now.load();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

ManualClock::ManualClock(std::int64_t now)
    : m_previous_active(g_manual_active.load()), m_previous_now(g_manual_now.load()) {
    g_manual_now.store(now);
    g_manual_active.store(true);
}

ManualClock::~ManualClock() {
    g_manual_now.store(m_previous_now);
    g_manual_active.store(m_previous_active);
}

void ManualClock::set(std::int64_t now) { g_manual_now.store(now); }

void ManualClock::advance(std::int64_t secs) { g_manual_now.fetch_add(secs); }

std::int64_t ManualClock::now() const { return g_manual_now.load(); }

std::string clock_12h(std::int64_t secs) {
    const auto tm = local_tm(secs);
    if (!tm) return {};
    const int hour = tm->tm_hour % 12 == 0 ? 12 : tm->tm_hour % 12;
    return fmt::format("{}:{:02} {}", hour, tm->tm_min, tm->tm_hour < 12 ? "AM" : "PM");
}

std::optional<LocalMoment> local_moment(std::int64_t secs) {
    const auto tm = local_tm(secs);
    if (!tm) return std::nullopt;
    const LocalDate date{static_cast<std::int64_t>(tm->tm_year) + 1900,
                         static_cast<unsigned>(tm->tm_mon + 1), static_cast<unsigned>(tm->tm_mday)};
    return LocalMoment{date, static_cast<std::uint32_t>(tm->tm_hour * 60 + tm->tm_min)};
}

std::optional<LocalDate> local_date(std::int64_t secs) {
    const auto moment = local_moment(secs);
    if (!moment) return std::nullopt;
    return moment->date;
}

bool valid_date(const LocalDate& date) {
    return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= days_in_month(date.year, date.month);
}

// Howard Hinnant's days_from_civil / civil_from_days, on signed 64-bit years.
std::int64_t days_from_civil(const LocalDate& date) {
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t m = date.month;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

LocalDate civil_from_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return LocalDate{yoe + era * 400 + (m <= 2 ? 1 : 0), static_cast<unsigned>(m),
                     static_cast<unsigned>(d)};
}

LocalDate add_days(const LocalDate& date, std::int64_t days) {
    return civil_from_days(days_from_civil(date) + days);
}

unsigned weekday_index(const LocalDate& date) {
    // 1970-01-01 was a Thursday (index 3 from Monday).
    const std::int64_t days = days_from_civil(date);
    return static_cast<unsigned>(((days + 3) % 7 + 7) % 7);
}

std::string_view weekday_label(const LocalDate& date) {
    static constexpr std::string_view labels[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return labels[weekday_index(date)];
}

std::string format_date(const LocalDate& date) {
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string day_key(std::int64_t secs) {
    const auto date = local_date(secs);
    if (!date) return {};
    return format_date(*date);
}

std::string today_key() { return day_key(now_secs()); }

std::optional<LocalDate> parse_date(std::string_view text) {
    std::size_t pos = 0;
    const auto year = read_digits(text, pos, 1, 6);
    if (!year || pos >= text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    const auto month = read_digits(text, pos, 1, 2);
    if (!month || pos >= text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    const auto day = read_digits(text, pos, 1, 2);
    if (!day || pos != text.size()) return std::nullopt;
    const LocalDate date{*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)};
    if (!valid_date(date)) return std::nullopt;
    return date;
}

}  // namespace harnwick
