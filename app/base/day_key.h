#pragma once
// The local calendar day as the daily totals key it: "%Y-%m-%d".

#include <cstdint>
#include <string>

namespace harnwick {

// The local date of a Unix time (seconds, UTC) as "%Y-%m-%d"; the empty text
// when the date cannot be represented.
std::string day_key(std::int64_t unix_secs);

// The current local date as "%Y-%m-%d" (for example 2026-03-09).
std::string today_key();

}  // namespace harnwick
