/*
 * Checks the window side of the surfaces against an in-memory shell and a scripted platform. It
 * covers which monitors count, how many nudge and block windows are made at run time and with what
 * settings, and how show_surface places, fills, shows and focuses one window per rectangle. It
 * also covers how sync_surfaces follows monitor changes and how the main window is brought
 * forward. Each test starts with the configured windows, and calls_for narrows the recorded call
 * lines to one window so the order of its steps can be compared.
 */
#include <gtest/gtest.h>

#include "app/surfaces/main_window.h"
#include "app/surfaces/surfaces.h"
#include "tests/support/memory_shell.h"
#include "tests/support/scripted_platform.h"

namespace harnwick {
namespace {

using testing::MemoryShell;
using testing::PlacedWindow;
using testing::ScriptedPlatform;

MonitorRect monitor(std::int32_t x, std::uint32_t w = 1920, std::uint32_t h = 1080) {
    return {1.0, x, 0, w, h};
}

std::vector<MonitorRect> monitors(int n) {
    std::vector<MonitorRect> out;
    // Monitors sit side by side, each 1920 wide, so monitor i starts at x 1920*i.
    for (int i = 0; i < n; ++i) out.push_back(monitor(1920 * i));
    return out;
}

class SurfacesTest : public ::testing::Test {
protected:
    SurfacesTest() { shell.add_configured_windows(); }

    std::vector<std::string> calls_for(std::string_view label) const {
        std::vector<std::string> out;
        for (const std::string& c : shell.calls()) {
            // Call lines read verb, label, then arguments. Matching the label exactly, or the
            // label followed by a space, keeps block from also catching block-2.
            const auto space = c.find(' ');
            if (space == std::string::npos) continue;
            const auto rest = std::string_view(c).substr(space + 1);
            if (rest == label || rest.starts_with(std::string(label) + " ")) out.push_back(c);
        }
        return out;
    }

    MemoryShell shell;
    ScriptedPlatform platform;
    App app{shell, platform};
};

TEST_F(SurfacesTest, MonitorListKeepsMonitorsWithAnAreaElseThePrimary) {
    // A zero-width monitor is dropped. When no monitor has an area, the primary is used as it is,
    // even without an area. If that lookup fails too, the result is empty.
    shell.set_monitors({monitor(0), monitor(1920, 0, 1080), monitor(3840)});
    EXPECT_EQ(list_monitors(app), (std::vector<MonitorRect>{monitor(0), monitor(3840)}));

    shell.set_monitors({monitor(0, 0, 0)});
    shell.set_primary_monitor(monitor(5, 0, 0));
    EXPECT_EQ(list_monitors(app), (std::vector<MonitorRect>{monitor(5, 0, 0)}));

    shell.set_monitors({monitor(0)});
    shell.fail("monitors");
    EXPECT_EQ(list_monitors(app), (std::vector<MonitorRect>{monitor(5, 0, 0)}));
    shell.fail("primary_monitor");
    EXPECT_TRUE(list_monitors(app).empty());
}

TEST_F(SurfacesTest, RunTimeWindowsFollowTheMonitorCount) {
    ASSERT_TRUE(ensure_surface_windows(app, 1));
    EXPECT_EQ(shell.window_labels().size(), 3u);

    ASSERT_TRUE(ensure_surface_windows(app, 10));
    const auto labels = shell.window_labels();
    // The count is capped at eight per surface. Ten monitors add nudge-2 to nudge-8 and block-2 to
    // block-8, which is 14 windows beyond the three configured.
    EXPECT_EQ(labels.size(), 3u + 14u);
    EXPECT_TRUE(shell.window("nudge-8"));
    EXPECT_TRUE(shell.window("block-8"));
    EXPECT_FALSE(shell.window("nudge-9"));

    const auto nudge = shell.window("nudge-2")->config;
    EXPECT_EQ(nudge.page, "nudge.html");
    EXPECT_EQ(nudge.title, "Harnwick");
    EXPECT_EQ(nudge.width, 560);
    EXPECT_EQ(nudge.height, 64);
    EXPECT_FALSE(nudge.visible);
    EXPECT_FALSE(nudge.focus);
    EXPECT_FALSE(nudge.focusable);
    // Nudge banners never take focus and cannot be focused. The block overlay also opens without
    // focus, but it can be focused.
    EXPECT_TRUE(nudge.transparent && nudge.always_on_top && nudge.skip_taskbar);
    EXPECT_FALSE(nudge.resizable || nudge.decorations || nudge.shadow);
    const auto block = shell.window("block-3")->config;
    EXPECT_EQ(block.page, "block.html");
    EXPECT_EQ(block.width, 800);
    EXPECT_EQ(block.height, 600);
    EXPECT_FALSE(block.focus);
    EXPECT_TRUE(block.focusable);

    // Existing windows are kept, not made again.
    shell.clear_calls();
    ASSERT_TRUE(ensure_surface_windows(app, 3));
    EXPECT_EQ(shell.count_calls("create"), 0u);
}

TEST_F(SurfacesTest, FirstFailingWindowStopsAndIsReported) {
    shell.fail("create", "block-3");
    // Windows are made index by index, nudge before block. So nudge-3 exists when block-3 fails,
    // and nothing after it is tried.
    const auto made = ensure_surface_windows(app, 4);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "create block-3 failed");
    EXPECT_TRUE(shell.window("nudge-3"));
    EXPECT_FALSE(shell.window("nudge-4"));
}

TEST_F(SurfacesTest, ShowPlacesFillsAndShowsOneWindowPerRect) {
    ASSERT_TRUE(ensure_surface_windows(app, 3));
    const NativeWindow block2 = shell.window("block-2")->handle;
    platform.fail("place", block2);
    shell.clear_calls();
    const std::vector<SurfaceRect> rects = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    // The last argument picks the rect index whose window is focused; index 1 here is block-2.
    show_surface(app, Surface::block, rects, R"({"label":"x","task":null})", 1);

    EXPECT_EQ(calls_for("block"),
              (std::vector<std::string>{"handle block",
                                        R"(emit block block:show {"label":"x","task":null})",
                                        "show block"}));
    // The OS refused to place block-2, so the shell moves and sizes it.
    EXPECT_EQ(calls_for("block-2"),
              (std::vector<std::string>{"handle block-2", "position block-2 1920 0",
                                        "size block-2 1920 1080",
                                        R"(emit block-2 block:show {"label":"x","task":null})",
                                        "show block-2", "focus block-2"}));
    // A window with no rect is hidden, and platform.placed lists only the successful placement.
    EXPECT_EQ(calls_for("block-3"), std::vector<std::string>{"hide block-3"});
    EXPECT_EQ(platform.placed(),
              (std::vector<PlacedWindow>{{shell.window("block")->handle, 0, 0, 1920, 1080}}));
    EXPECT_TRUE(shell.window("block-2")->focused);
}

TEST_F(SurfacesTest, WindowErrorsDoNotStopTheShow) {
    shell.fail("handle");
    shell.fail("emit", "nudge");
    shell.fail("position");
    shell.fail("show", "nudge");
    ASSERT_TRUE(ensure_surface_windows(app, 2));
    // Without handles the platform cannot place the windows, so the shell's position and size are
    // used. Even with position failing, the size still reaches 560. The failing emit and show on
    // nudge do not stop nudge-2.
    show_surface(app, Surface::nudge, {{0, 18, 560, 64}, {1920, 18, 560, 64}}, "{}", std::nullopt);
    EXPECT_TRUE(shell.window("nudge-2")->visible);
    EXPECT_EQ(shell.window("nudge-2")->width, 560u);
    EXPECT_EQ(shell.count_calls("focus"), 0u);
}

TEST_F(SurfacesTest, RefreshFollowsMonitorsOnlyWhileUp) {
    shell.set_monitors(monitors(3));
    sync_surfaces(app);
    const std::string payload = R"({"banner":{"kind":"drift"},"step":null,"task":"t"})";
    show_surface(app, Surface::nudge, banner_rects(monitors(3), 560, 64), payload, std::nullopt);
    ASSERT_TRUE(shell.window("nudge-3")->visible);

    // Three monitors to two: nudge-3 hides at the next refresh.
    shell.set_monitors(monitors(2));
    shell.clear_calls();
    // Dropping a monitor hides the extra window without refilling the others.
    sync_surfaces(app);
    EXPECT_FALSE(shell.window("nudge-3")->visible);
    EXPECT_TRUE(shell.window("nudge-2")->visible);
    EXPECT_EQ(shell.count_calls("emit"), 0u);

    // Back to three: nudge-3 is placed and filled again from the stored payload.
    shell.set_monitors(monitors(3));
    shell.clear_calls();
    sync_surfaces(app);
    // The returning window is checked, placed at 3840 + (1920-560)/2 = 4520, filled from the
    // stored payload and shown without focus. nudge-2 is only checked and its handle fetched.
    EXPECT_EQ(calls_for("nudge-3"),
              (std::vector<std::string>{"is_visible nudge-3", "handle nudge-3",
                                        "emit nudge-3 nudge:show " + payload, "show nudge-3"}));
    EXPECT_EQ(platform.placed().back(),
              (PlacedWindow{shell.window("nudge-3")->handle, 3840 + 680, 18, 560, 64}));
    EXPECT_EQ(calls_for("nudge-2"),
              (std::vector<std::string>{"is_visible nudge-2", "handle nudge-2"}));

    // The same layout again: nothing moves.
    shell.clear_calls();
    sync_surfaces(app);
    EXPECT_EQ(shell.count_calls("handle"), 0u);

    // Down (the block overlay never showed): its rectangles are forgotten, no window work.
    EXPECT_TRUE(surface_store(shell)->rects(Surface::block).empty());
    EXPECT_EQ(shell.count_calls("show block"), 0u);
}

TEST_F(SurfacesTest, RefreshGivesUpWhenWindowsCannotBeMade) {
    shell.set_monitors(monitors(2));
    shell.fail("create");
    shell.set_visible("nudge", true);
    // When windows cannot be made, the sync stops before checking any visibility.
    sync_surfaces(app);
    EXPECT_EQ(shell.count_calls("is_visible"), 0u);
}

TEST_F(SurfacesTest, MainWindowComesForwardStepByStep) {
    shell.fail("show", "main");
    show_main_window(app);
    // A failing show does not stop the unminimize and focus steps.
    EXPECT_EQ(shell.calls(),
              (std::vector<std::string>{"show main", "unminimize main", "focus main"}));

    MemoryShell bare;
    App bare_app{bare, platform};
    show_main_window(bare_app);
    // A shell with no windows added gets no calls from either function.
    on_second_instance(bare_app, {"harnwick", "--autostart"}, "/");
    EXPECT_TRUE(bare.calls().empty());
}

}  // namespace
}  // namespace harnwick
