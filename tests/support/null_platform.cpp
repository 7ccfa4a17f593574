/*
 * Gives every Platform query a fixed, do-nothing answer, so callers run their ordinary paths
 * without any system behind them.
 */
#include "tests/support/null_platform.h"

#include <algorithm>

namespace harnwick::testing {

std::optional<ForegroundSample> NullPlatform::sample_foreground() { return std::nullopt; }

std::uint32_t NullPlatform::idle_seconds() { return 0; }

std::expected<bool, PlatformError> NullPlatform::media_playing() { return false; }

// A fixed process id, the same in every run.
std::uint32_t NullPlatform::current_process_id() { return 4242; }

std::expected<void, PlatformError> NullPlatform::minimize_window(NativeWindow) { return {}; }

std::expected<void, PlatformError> NullPlatform::close_window(NativeWindow) { return {}; }

// Always an error, so code that reads a window's rectangle takes its failure path.
std::expected<WindowRect, PlatformError> NullPlatform::window_rect(NativeWindow) {
    return std::unexpected(PlatformError{"no such window"});
}

std::expected<void, PlatformError> NullPlatform::place_window(NativeWindow, std::int32_t,
                                                              std::int32_t, std::int32_t,
                                                              std::int32_t) {
    return {};
}

std::expected<void, PlatformError> NullPlatform::random_bytes(std::span<std::uint8_t> out) {
    // Every byte becomes 7, so anything built from these bytes comes out the same on every run.
    std::ranges::fill(out, std::uint8_t{7});
    return {};
}

}  // namespace harnwick::testing
