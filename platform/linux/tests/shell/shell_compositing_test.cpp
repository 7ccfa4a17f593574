// The windows on a screen with and without a compositing manager, read from
// the screen as the user sees it. A window with an alpha channel shows what
// is behind it only where a compositing manager composes the screen; without
// one its unpainted pixels show black. The pages then draw an opaque look,
// and the windows follow a compositing manager (the real xcompmgr) that
// starts or stops while they run.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/session_commands.h"
#include "app/engine/snapshot.h"
#include "platform/linux/tests/support/desktop_session.h"
#include "platform/linux/tests/support/x_windows.h"
#include "probe_client.h"
#include "tests/support/child_process.h"

namespace harnwick::testing {
namespace {

using nlohmann::json;
using Colour = std::array<int, 3>;

// The light scheme's panel and wash, which the pages draw without
// translucency on Linux (page_styles/still.css).
constexpr Colour k_panel{250, 250, 251};
constexpr Colour k_wash{246, 247, 249};

class ShellCompositing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session.failure(), "");
        ASSERT_TRUE(x);
        const auto root = run_command({"xsetroot", "-solid", "#3b4252"});
        ASSERT_TRUE(root && root->status == 0);
        Snapshot idle;
        idle.onboarded = true;
        idle.shortcut = "Ctrl+Alt+Space";
        const auto replies = session.root() / "replies.json";
        std::ofstream(replies) << json{{"get_snapshot", json::parse(snapshot_json(idle))},
                                       {"get_task_box", json::parse(task_box_json({}))}}
                                      .dump();
        // The light scheme: nothing it draws is near black.
        probe.emplace(session,
                      std::vector<std::string>{"--pages=" HARNWICK_PAGES_DIST,
                                               "--replies=" + replies.string()},
                      Environment{{"GTK_THEME", "Adwaita"}});
        ASSERT_TRUE(probe->started());
        // The banner and the overlay, shown as the core shows them.
        ASSERT_EQ(probe->call(R"(emit nudge nudge:show {"banner":{"kind":"drift","until":null},)"
                              R"("step":null,"task":"Write the quarterly report"})"),
                  "ok");
        ASSERT_EQ(probe->call("move nudge 40 40"), "ok");
        ASSERT_EQ(probe->call("show nudge"), "ok");
        ASSERT_EQ(probe->call(R"(emit block block:show {"label":"YouTube","task":"Write it"})"),
                  "ok");
        ASSERT_EQ(probe->call("size block 360 300"), "ok");
        ASSERT_EQ(probe->call("move block 40 680"), "ok");
        ASSERT_EQ(probe->call("show block"), "ok");
        ASSERT_TRUE(shows("nudge", "#banner.shown"));
        ASSERT_TRUE(shows("block", "#wash.shown"));
    }

    // Whether the page of window `label` comes to show `selector`.
    bool shows(const std::string& label, const std::string& selector) {
        return wait_until([&] {
            if (probe->call("eval " + label + " __HARNWICK__.invoke('report', {what: '" + label +
                            "', shown: document.querySelector('" + selector + "') !== null});") !=
                "ok")
                return false;
            const auto report = probe->wait_report(label, 2s);
            return report && json::parse(*report, nullptr, false).value("shown", false);
        });
    }

    WindowFacts facts(const std::string& label) {
        return window_facts(x, std::stoul(probe->call("xid " + label))).value_or(WindowFacts{});
    }

    // What the screen shows just inside the window's top left corner:
    // outside the main panel's and the banner's rounded corners.
    std::optional<Colour> corner(const std::string& label) {
        const WindowFacts f = facts(label);
        if (!f.mapped) return std::nullopt;
        const auto pixels = screen_area(x, f.x + 3, f.y + 3, 1, 1);
        if (pixels.empty()) return std::nullopt;
        return pixels[0];
    }

    // What the screen shows where no window is: what a window shows through.
    Colour desktop() {
        const auto pixels = screen_area(x, 1200, 300, 1, 1);
        return pixels.empty() ? Colour{-1, -1, -1} : pixels[0];
    }

    // Pixels of the window on the screen that are black or nearly so.
    int black_pixels(const std::string& label) {
        const WindowFacts f = facts(label);
        int count = 0;
        for (const Colour& c : screen_area(x, f.x, f.y, f.width, f.height))
            if (c[0] < 16 && c[1] < 16 && c[2] < 16) ++count;
        return count;
    }

    // Waits until the main window and the banner show the panel's colour in
    // their corners, or with `see_through` the desktop behind them (the
    // overlay its wash, which covers it in either look), and none of the
    // three shows anything black.
    void expect_look(const char* state, bool see_through) {
        SCOPED_TRACE(state);
        for (const char* label : {"main", "nudge", "block"}) {
            SCOPED_TRACE(label);
            const auto want = [&] {
                if (std::string(label) == "block") return k_wash;
                return see_through ? desktop() : k_panel;
            };
            const bool shown =
                wait_until([&] { return corner(label) == want() && black_pixels(label) == 0; },
                           20s);
            const std::optional<Colour> got = corner(label);
            EXPECT_TRUE(shown) << "corner " << (got ? json(*got).dump() : "none") << ", "
                               << black_pixels(label) << " black pixels";
        }
        // Kept with the look tests' pictures.
        const char* out = std::getenv("HARNWICK_LOOK_OUT");
        const std::filesystem::path folder = out ? out : HARNWICK_LOOK_DIR;
        std::filesystem::create_directories(folder);
        const auto shot = folder / ("compositing-" + std::string(state) + ".png");
        (void)run_command({"import", "-window", "root", shot.string()});
    }

    DesktopSession session;
    XConnection x{session.display()};
    std::optional<ProbeClient> probe;
};

TEST_F(ShellCompositing, WindowsAreOpaqueWithoutACompositorAndFollowOneBothWays) {
    expect_look("none", false);

    auto compositor = ChildProcess::spawn({"xcompmgr"}, {.environment = session.environment()});
    ASSERT_TRUE(compositor) << compositor.error();
    expect_look("started", true);

    compositor->stop();
    expect_look("stopped", false);
}

}  // namespace
}  // namespace harnwick::testing
