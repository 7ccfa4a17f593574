/*
 * Formats a Unix time as its local calendar date, and reads the system clock directly for today's
 * date.
 */
#include "app/base/day_key.h"

#include <chrono>
#include <ctime>
#include <limits>

namespace harnwick {

std::string day_key(std::int64_t unix_secs) {
    // Times outside the range of time_t give the empty text instead of a truncated cast.
    if (unix_secs < std::numeric_limits<std::time_t>::min() ||
        unix_secs > std::numeric_limits<std::time_t>::max())
        return {};
    const auto t = static_cast<std::time_t>(unix_secs);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return {};
    char buffer[64];
    // strftime returns 0 on failure, so the result is then empty instead of holding stale buffer
    // bytes.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return std::string(buffer, n);
}

std::string today_key() {
    const auto now = std::chrono::system_clock::now();
    return day_key(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

}  // namespace harnwick
