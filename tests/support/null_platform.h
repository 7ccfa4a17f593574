#pragma once
// A Platform with nothing behind it, for benchmarks and tests that need one
// but do not look at it: it samples nothing, is never idle and plays no
// media, its operations on windows succeed without doing anything, and a
// window's rectangle cannot be read (no window is there). Nothing is recorded,
// so a measurement costs what the program's own code costs. A double that
// reports something derives from it and overrides that alone.

#include "app/platform.h"

namespace harnwick::testing {

class NullPlatform : public Platform {
public:
    std::optional<ForegroundSample> sample_foreground() override;
    std::uint32_t idle_seconds() override;
    std::expected<bool, PlatformError> media_playing() override;
    std::uint32_t current_process_id() override;
    std::expected<void, PlatformError> minimize_window(NativeWindow window) override;
    std::expected<void, PlatformError> close_window(NativeWindow window) override;
    std::expected<WindowRect, PlatformError> window_rect(NativeWindow window) override;
    std::expected<void, PlatformError> place_window(NativeWindow window, std::int32_t x,
                                                    std::int32_t y, std::int32_t width,
                                                    std::int32_t height) override;
    // Fills `out` with a fixed byte: the same in every run.
    std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out) override;
    // There is no data folder.
};

}  // namespace harnwick::testing
