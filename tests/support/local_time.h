#pragma once
// Local time for tests of the calendar: run a test in a fixed time zone and
// turn a local wall-clock time in the current zone into Unix seconds.

#include <cstdint>
#include <optional>
#include <string>

namespace harnwick::testing {

// Sets TZ for the life of the object and puts the previous zone back after;
// a null zone unsets it, for the system's own zone (/etc/localtime). Each test
// runs in its own process under ctest, so changing the process-wide variable
// is safe.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_previous;
};

// Unix seconds of a local wall-clock time in the current zone; the C library
// decides whether daylight-saving time applies.
std::int64_t local_time(int year, int month, int day, int hour, int minute, int second = 0);

}  // namespace harnwick::testing
