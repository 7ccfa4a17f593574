#pragma once
// How long the tests wait for what must happen. Every deadline in the test
// kits is written for a quiet machine and stretched here by one factor, the
// environment's HARNWICK_TEST_PATIENCE (a number of at least 1; 1 when unset
// or unreadable), which a sanitizer build on a busy machine raises. Windows
// in which something must NOT happen stay as they are: a longer one would
// only make the test slower, never steadier.
//
// Header only, so that every test kit (the core's, the desktop's, the Windows
// layer's) shares this one definition without linking anything more.

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace harnwick::testing {

// The factor, read once.
inline double patience() {
    static const double factor = [] {
        const char* text = std::getenv("HARNWICK_TEST_PATIENCE");
        if (text == nullptr || *text == '\0') return 1.0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        return end != text && *end == '\0' && std::isfinite(value) && value >= 1.0 ? value : 1.0;
    }();
    return factor;
}

// `deadline` stretched by the factor.
inline std::chrono::milliseconds patient(std::chrono::milliseconds deadline) {
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
        std::ceil(static_cast<double>(deadline.count()) * patience())));
}

}  // namespace harnwick::testing
