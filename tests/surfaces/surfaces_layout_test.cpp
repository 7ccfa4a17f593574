/*
 * Checks the layout and tray helpers that need no shell: the per-monitor window labels, the banner
 * and overlay rectangles computed from monitor geometry, the SurfaceStore that decides when a
 * surface must be placed again, and the tray picture and tooltip chosen for each focus status.
 * Each test calls the functions directly with fixed inputs and compares exact results.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/surfaces/surface_store.h"
#include "app/surfaces/tray.h"

namespace harnwick {
namespace {

TEST(SurfaceLayoutTest, LabelsOfEveryMonitorWindow) {
    // Index 0 keeps the bare surface name, and index n gets the suffix n+1.
    EXPECT_EQ(surface_label(Surface::nudge, 0), "nudge");
    EXPECT_EQ(surface_label(Surface::nudge, 1), "nudge-2");
    EXPECT_EQ(surface_label(Surface::block, 7), "block-8");
}

TEST(SurfaceLayoutTest, BannerOnExampleMonitors) {
    struct Case {
        MonitorRect monitor;
        SurfaceRect banner;
    };
    // Traced for the first case: 560 by 64 scaled by 1.5 is 840 by 96, x is (2560-840)/2 = 860,
    // and the top gap of 18 scaled by 1.5 is 27. In the last case the width and height clamp to
    // 1000 by 100, while y stays at 36.
    const Case cases[] = {
        {{1.5, 0, 0, 2560, 1440}, {860, 27, 840, 96}},
        {{1.0, 0, 0, 1280, 720}, {360, 18, 560, 64}},
        {{1.0, 1920, -200, 1280, 720}, {2280, -182, 560, 64}},  // the monitor's own top
        {{1.0, 0, 0, 400, 300}, {0, 18, 400, 64}},              // narrower than the banner
        {{1.25, 0, 0, 1920, 1080}, {610, 23, 700, 80}},         // 22.5 rounds away from zero
        {{2.0, 0, 0, 1000, 100}, {0, 36, 1000, 100}},           // clamped to the monitor
    };
    for (const Case& c : cases) {
        const auto rects = banner_rects({c.monitor}, 560.0, 64.0);
        ASSERT_EQ(rects.size(), 1u) << c.monitor.width;
        EXPECT_EQ(rects[0], c.banner) << c.monitor.width << "x" << c.monitor.height;
    }
}

TEST(SurfaceLayoutTest, BannerSkipsUnusableMonitorsAndClamps) {
    const std::vector<MonitorRect> monitors = {
        {1.0, 0, 0, 0, 720},      // no width
        {0.0, 0, 0, 1280, 720},   // no scale
        {-1.0, 0, 0, 1280, 720},  // negative scale
        {1e-9, 0, 0, 1280, 720},  // a tiny scale still gets a pixel
        {1.0, std::numeric_limits<std::int32_t>::max() - 10,
         std::numeric_limits<std::int32_t>::max(), 4294967295u, 4294967295u},
    };
    // Only the 1e-9 monitor and the huge one give a banner. A one-pixel banner centred on 1280
    // lands at x 639, y 0. On the huge monitor, x and y stop at the int32 maximum instead of
    // wrapping, while the width stays at 560.
    const auto rects = banner_rects(monitors, 560.0, 64.0);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (SurfaceRect{639, 0, 1, 1}));
    EXPECT_EQ(rects[1].x, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(rects[1].y, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(rects[1].width, 560u);
}

TEST(SurfaceLayoutTest, OverlayCoversEveryMonitorWithAnArea) {
    const std::vector<MonitorRect> monitors = {{1.0, 0, 0, 1920, 1080},
                                               {2.0, 1920, 0, 0, 1080},
                                               {0.0, -1280, 100, 1280, 1024}};
    // Overlays take each monitor's pixel rectangle as it is. The zero-width monitor is dropped,
    // but scale 0 does not exclude a monitor here as it does for banners.
    EXPECT_EQ(overlay_rects(monitors),
              (std::vector<SurfaceRect>{{0, 0, 1920, 1080}, {-1280, 100, 1280, 1024}}));
}

TEST(SurfaceStoreTest, RefreshPlacesOnlyAChangedSurfaceThatIsUp) {
    SurfaceStore store;
    const std::vector<SurfaceRect> two = {{0, 0, 10, 10}, {10, 0, 10, 10}};
    const std::vector<SurfaceRect> one = {{0, 0, 10, 10}};
    store.replace(Surface::nudge, two, R"({"banner":{"kind":"drift"}})");

    // With the same rects while up there is nothing to place. With changed rects while up, the
    // surface is placed and the stored payload comes back so the window can be refilled.
    EXPECT_FALSE(store.refresh(Surface::nudge, two, true).place);
    const SurfaceRefresh changed = store.refresh(Surface::nudge, one, true);
    EXPECT_TRUE(changed.place);
    EXPECT_EQ(changed.payload, R"({"banner":{"kind":"drift"}})");
    EXPECT_EQ(store.rects(Surface::nudge), one);

    // Down: the rectangles go, the payload stays for a later refill.
    EXPECT_FALSE(store.refresh(Surface::nudge, two, false).place);
    EXPECT_TRUE(store.rects(Surface::nudge).empty());
    EXPECT_TRUE(store.payload(Surface::nudge).has_value());
    EXPECT_FALSE(store.payload(Surface::block).has_value());

    store.clear(Surface::nudge);
    EXPECT_FALSE(store.payload(Surface::nudge).has_value());
}

TEST(TrayIconStateTest, PictureAndTooltipFollowTheStatus) {
    struct Case {
        FocusStatus status;
        TrayIconState state;
        const char* tooltip;
    };
    const Case cases[] = {
        {FocusStatus::no_session, TrayIconState::idle, "Harnwick"},
        {FocusStatus::away, TrayIconState::idle, "Harnwick"},
        {FocusStatus::on_task, TrayIconState::on_task, "Harnwick \xC2\xB7 On task"},
        {FocusStatus::drifting, TrayIconState::drifting, "Harnwick \xC2\xB7 Drifting"},
        {FocusStatus::break_, TrayIconState::on_break, "Harnwick \xC2\xB7 On a break"},
        {FocusStatus::blocked, TrayIconState::blocked, "Harnwick \xC2\xB7 Blocked"},
    };
    for (const Case& c : cases) {
        const int status = static_cast<int>(c.status);
        EXPECT_EQ(tray_icon_state(c.status), c.state) << status;
        // no_session and away share the idle picture and the plain tooltip, and every other status
        // appends its own suffix.
        EXPECT_EQ(tray_tooltip(c.state), c.tooltip) << status;
    }
    // Five distinct 32 x 32 RGBA PNGs.
    for (int i = 0; i < 5; ++i) {
        // Casting 0 to 4 assumes the five TrayIconState values are numbered from zero.
        const auto png = tray_picture(static_cast<TrayIconState>(i));
        // The indexes follow the PNG layout: 8 signature bytes, then the IHDR length and type. So
        // the big-endian width ends at byte 19 and the height at byte 23, followed by the bit
        // depth and colour type. The size check above 26 keeps these reads in range.
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[1], 'P');
        EXPECT_EQ(png[19], 32);  // width
        EXPECT_EQ(png[23], 32);  // height
        EXPECT_EQ(png[24], 8);   // bit depth
        EXPECT_EQ(png[25], 6);   // RGBA
        for (int j = 0; j < i; ++j) {
            const auto other = tray_picture(static_cast<TrayIconState>(j));
            // Each picture is compared with every earlier one, so all five differ pairwise.
            EXPECT_FALSE(std::equal(png.begin(), png.end(), other.begin(), other.end()));
        }
    }
}

}  // namespace
}  // namespace harnwick
