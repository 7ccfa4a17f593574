/*
 * Sets TZ around a test and puts the earlier value back afterwards, and turns a local calendar
 * time into Unix seconds through mktime.
 */
#include "tests/support/local_time.h"

#include <cstdlib>
#include <ctime>

namespace harnwick::testing {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    // The old value is copied at once, because the pointer getenv gave may not survive setenv.
    if (const char* old = std::getenv("TZ")) m_previous = old;
    if (zone != nullptr) {
        setenv("TZ", zone, 1);
    } else {
        unsetenv("TZ");
    }
    // tzset makes the C library reread TZ now, so later local-time conversions use the new zone.
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (m_previous) {
        setenv("TZ", m_previous->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

std::int64_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace harnwick::testing
