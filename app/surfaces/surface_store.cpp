#include "app/surfaces/surface_store.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/engine/app_state.h"

namespace harnwick {

namespace {

constexpr std::int64_t k_i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t k_i32_max = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp(v, k_i32_min, k_i32_max));
}

// round(logical × scale), half away from zero, as a window size of at least
// one pixel and at most what 32 bits hold.
std::uint32_t scaled_size(double logical, double scale) {
    const double v = std::round(logical * scale);
    if (!(v >= 1.0)) return 1;  // also NaN
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// round(pixels × scale) as a signed 32-bit offset.
std::int32_t scaled_offset(double pixels, double scale) {
    const double v = std::round(pixels * scale);
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(k_i32_min)) return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(k_i32_max)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::string_view surface_name(Surface surface) {
    return surface == Surface::nudge ? "nudge" : "block";
}

std::string surface_label(Surface surface, int i) {
    if (i == 0) return std::string(surface_name(surface));
    return fmt::format("{}-{}", surface_name(surface), i + 1);
}

std::vector<SurfaceRect> banner_rects(const std::vector<MonitorRect>& monitors, double width,
                                      double height) {
    std::vector<SurfaceRect> out;
    for (const MonitorRect& m : monitors) {
        if (m.width == 0 || m.height == 0 || !(m.scale > 0.0)) continue;
        SurfaceRect r;
        r.width = std::min(m.width, scaled_size(width, m.scale));
        r.height = std::min(m.height, scaled_size(height, m.scale));
        r.x = saturate_i32(std::int64_t{m.x} + (std::int64_t{m.width} - r.width) / 2);
        r.y = saturate_i32(std::int64_t{m.y} + scaled_offset(18.0, m.scale));
        out.push_back(r);
    }
    return out;
}

std::vector<SurfaceRect> overlay_rects(const std::vector<MonitorRect>& monitors) {
    std::vector<SurfaceRect> out;
    for (const MonitorRect& m : monitors) {
        if (m.width == 0 || m.height == 0) continue;
        out.push_back({m.x, m.y, m.width, m.height});
    }
    return out;
}

std::unique_lock<std::mutex> SurfaceStore::lock() const {
    // The state lock's holders never wait for this one, so taking it under
    // the state lock would be harmless today but is the first step to a
    // lock-order inversion; debug builds stop there.
    assert(!state_lock_held_by_this_thread());
    return std::unique_lock(m_mutex);
}

SurfaceStore::Slot& SurfaceStore::slot(Surface surface) {
    return surface == Surface::nudge ? m_nudge : m_block;
}

const SurfaceStore::Slot& SurfaceStore::slot(Surface surface) const {
    return surface == Surface::nudge ? m_nudge : m_block;
}

void SurfaceStore::replace(Surface surface, std::vector<SurfaceRect> rects,
                           std::string payload_json) {
    auto held = lock();
    Slot& s = slot(surface);
    s.rects = std::move(rects);
    s.payload = std::move(payload_json);
}

void SurfaceStore::clear(Surface surface) {
    auto held = lock();
    Slot& s = slot(surface);
    s.rects.clear();
    s.payload.reset();
}

SurfaceRefresh SurfaceStore::refresh(Surface surface, const std::vector<SurfaceRect>& rects,
                                     bool up) {
    auto held = lock();
    Slot& s = slot(surface);
    if (!up) {
        s.rects.clear();
        return {};
    }
    if (s.rects == rects) return {};
    s.rects = rects;
    return {.place = true, .payload = s.payload};
}

std::vector<SurfaceRect> SurfaceStore::rects(Surface surface) const {
    auto held = lock();
    return slot(surface).rects;
}

std::optional<std::string> SurfaceStore::payload(Surface surface) const {
    auto held = lock();
    return slot(surface).payload;
}

std::shared_ptr<SurfaceStore> surface_store(Shell& shell) {
    Kept<SurfaceStore>& kept = shell.kept().surfaces;
    if (auto store = kept.get()) return store;
    // Two first users may race here; the first store handed over stays, so
    // both end up with the same one.
    return kept.keep(std::make_shared<SurfaceStore>());
}

}  // namespace harnwick
