/*
 * Tests two texts for equality with a loop whose work depends only on the length, not on where the
 * bytes differ.
 */
#include "app/base/constant_time.h"

#include <cstddef>

namespace harnwick {

bool constant_time_equal(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) {
        return false;
    }
    unsigned difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // OR-ing the XOR of each pair leaves difference nonzero if any single byte differs.
        difference |= static_cast<unsigned>(static_cast<unsigned char>(given[i]) ^
                                            static_cast<unsigned char>(expected[i]));
    }
    return difference == 0;
}

}  // namespace harnwick
