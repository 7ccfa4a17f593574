#pragma once
// The two surfaces (the nudge banner and the block overlay), their window
// labels, where their windows go on each monitor, and the store of what each
// surface last showed, so the periodic refresh can follow monitor changes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"

namespace harnwick {

enum class Surface : std::uint8_t { nudge, block };

// One window per monitor, up to this many monitors.
inline constexpr int k_surface_windows = 8;

// The nudge banner's size in logical pixels.
inline constexpr double k_banner_width = 560.0;
inline constexpr double k_banner_height = 64.0;

// "nudge" or "block".
std::string_view surface_name(Surface surface);

// "nudge" for i = 0, "nudge-2" .. "nudge-8" for i = 1..7 (likewise "block").
std::string surface_label(Surface surface, int i);

// One window's place, physical pixels.
struct SurfaceRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const SurfaceRect&) const = default;
};

// A banner of `width` x `height` logical pixels centred near the top of every
// usable monitor, in monitor order.
std::vector<SurfaceRect> banner_rects(const std::vector<MonitorRect>& monitors, double width,
                                      double height);

// The whole area of every monitor with an area.
std::vector<SurfaceRect> overlay_rects(const std::vector<MonitorRect>& monitors);

// What the periodic refresh should do with a surface after comparing the new
// rectangles with the stored ones.
struct SurfaceRefresh {
    bool place = false;                  // re-place the windows
    std::optional<std::string> payload;  // the last payload, to fill hidden windows
};

// One per process. Holds the rectangles and payload each surface last showed.
// Its lock is held only while these are read or replaced, never during window
// work and never by a thread that holds the state lock.
class SurfaceStore {
public:
    void replace(Surface surface, std::vector<SurfaceRect> rects, std::string payload_json);
    void clear(Surface surface);
    // Stores `rects` for a surface that is up and whose rectangles changed; for
    // a surface that is down, forgets its rectangles (keeping the payload).
    SurfaceRefresh refresh(Surface surface, const std::vector<SurfaceRect>& rects, bool up);

    std::vector<SurfaceRect> rects(Surface surface) const;
    std::optional<std::string> payload(Surface surface) const;

private:
    struct Slot {
        std::vector<SurfaceRect> rects;
        std::optional<std::string> payload;
    };
    std::unique_lock<std::mutex> lock() const;
    Slot& slot(Surface surface);
    const Slot& slot(Surface surface) const;

    mutable std::mutex m_mutex;
    Slot m_nudge;
    Slot m_block;
};

// The process's store, kept by the shell and made empty on first use.
std::shared_ptr<SurfaceStore> surface_store(Shell& shell);

}  // namespace harnwick
