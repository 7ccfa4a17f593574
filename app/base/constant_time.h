#pragma once
// Comparing secrets (the pairing token a tab report carries, the key of a
// page's bridge message) so that the time a refusal takes does not tell how
// much of a guess was right.

#include <string_view>

namespace harnwick {

// Equal length and equal bytes, compared all the way through so that the time
// taken does not tell where the first difference is. A difference in length
// is told at once: the secrets' lengths are fixed and known.
bool constant_time_equal(std::string_view given, std::string_view expected);

}  // namespace harnwick
