// The shell's windows as the window manager sees them: the three configured
// windows with their flags, showing, hiding, focus and placement, close
// requests through the program's handler, and dragging by a page's region.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/linux/tests/support/desktop_session.h"
#include "platform/linux/tests/support/x_clients.h"
#include "platform/linux/tests/support/x_windows.h"
#include "probe_client.h"
#include "tests/support/temp_dir.h"

namespace harnwick::testing {
namespace {

class ShellWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session.failure(), "");
        ASSERT_TRUE(probe.started());
        ASSERT_TRUE(x);
    }

    unsigned long xid(const std::string& label) { return std::stoul(probe.call("xid " + label)); }

    // Window managers act a moment after a request; tests wait for the result,
    // as long as the kit waits for anything (a busy machine starves them).
    bool eventually(const std::function<bool()>& predicate,
                    std::chrono::milliseconds timeout = 10s) {
        return wait_until(predicate, timeout);
    }
    // The first map of a window the probe made at its start comes with the
    // start itself, its page's process and all: as long as the start may take.
    bool mapped_after_start(unsigned long window) {
        return eventually([&] { return facts(window).mapped; }, 30s);
    }
    // The page in window `label` reports `what` once it has seen a `event`
    // on the window (after the shell's own handlers).
    void report_on(const std::string& label, const std::string& event, const std::string& what) {
        ASSERT_EQ(probe.call("eval " + label + " window.addEventListener('" + event +
                             "', () => __HARNWICK__.invoke('report', {what: '" + what +
                             "'}), true);"),
                  "ok");
    }

    // The page in window `label` reports each key it gets as `key`, once
    // it says it listens.
    void report_keys(const std::string& label) {
        ASSERT_EQ(probe.call("eval " + label +
                             " addEventListener('keydown', (e) =>"
                             "  __HARNWICK__.invoke('report', {what: 'key', key: e.key}));"
                             "__HARNWICK__.invoke('report', {what: 'listening'});"),
                  "ok");
        ASSERT_TRUE(probe.wait_report("listening"));
    }

    WindowFacts facts(unsigned long window) {
        return window_facts(x, window).value_or(WindowFacts{});
    }

    DesktopSession session;
    ProbeClient probe{session};
    XConnection x{session.display()};
};

TEST_F(ShellWindows, ConfiguredWindowsCarryTheirFlags) {
    const unsigned long main = xid("main");
    const unsigned long nudge = xid("nudge");
    const unsigned long block = xid("block");
    ASSERT_TRUE(mapped_after_start(main));
    EXPECT_FALSE(facts(nudge).mapped);
    EXPECT_FALSE(facts(block).mapped);
    ASSERT_EQ(probe.call("show nudge"), "ok");
    ASSERT_EQ(probe.call("show block"), "ok");
    ASSERT_TRUE(eventually([&] { return facts(nudge).mapped && facts(block).mapped; }));
    ASSERT_TRUE(eventually([&] { return facts(block).has("_NET_WM_STATE_ABOVE"); }));

    struct Expected {
        unsigned long window;
        int width;
        int height;
        bool accepts_input;
    };
    for (const Expected& e : {Expected{main, 440, 400, true}, Expected{nudge, 560, 64, false},
                              Expected{block, 1280, 800, true}}) {
        SCOPED_TRACE(e.window);
        const WindowFacts f = facts(e.window);
        EXPECT_EQ(f.types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
        EXPECT_TRUE(f.has("_NET_WM_STATE_ABOVE"));
        EXPECT_TRUE(f.has("_NET_WM_STATE_SKIP_TASKBAR"));
        EXPECT_TRUE(f.has("_NET_WM_STATE_SKIP_PAGER"));
        EXPECT_FALSE(f.has_decorations);
        EXPECT_EQ(f.depth, 32);  // transparent: an RGBA visual
        EXPECT_EQ(f.width, e.width);
        EXPECT_EQ(f.height, e.height);
        EXPECT_EQ(f.accepts_input, e.accepts_input);
    }
    // "main" is centred on the 1280x1024 screen.
    EXPECT_EQ(facts(main).x, (1280 - 440) / 2);
    EXPECT_EQ(facts(main).y, (1024 - 400) / 2);

    // A click on the banner leaves the keyboard where it was.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(probe.wait_report("loaded"));
    report_on("nudge", "mouseup", "clicked");
    const unsigned long before = active_window(x);
    const WindowFacts banner = facts(nudge);
    xdotool({"mousemove", std::to_string(banner.x + 200), std::to_string(banner.y + 30), "click",
             "1"});
    ASSERT_TRUE(probe.wait_report("clicked"));
    std::this_thread::sleep_for(
        300ms);  // a window manager that wrongly activates it has done so now
    EXPECT_NE(active_window(x), nudge);
    EXPECT_EQ(active_window(x), before);
}

// The window manager gives a new window the focus only when it likes; the
// main window asks for it, and the keyboard is then the page's: a key typed
// right after start reaches it, and still does once the banner shows.
TEST_F(ShellWindows, MainTakesTheFocusAndTheKeyboardAtStartAndTheBannerNever) {
    const unsigned long main = xid("main");
    const unsigned long nudge = xid("nudge");
    EXPECT_TRUE(mapped_after_start(main));
    EXPECT_TRUE(eventually([&] { return active_window(x) == main; }))
        << "the active window is " << active_window(x) << ", not " << main;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(probe.wait_report("loaded"));
    ASSERT_NO_FATAL_FAILURE(report_keys("main"));
    const auto typed = [&](const std::string& key) {
        if (!xdotool({"key", key})) return std::string("xdotool failed");
        const auto got = probe.wait_report("key", 5s);
        return got ? nlohmann::json::parse(*got).value("key", "") : std::string("nothing");
    };
    EXPECT_EQ(typed("k"), "k");

    ASSERT_EQ(probe.call("show nudge"), "ok");
    ASSERT_TRUE(eventually([&] { return facts(nudge).mapped; }));
    EXPECT_EQ(typed("j"), "j");
    EXPECT_EQ(active_window(x), main);
}

TEST_F(ShellWindows, ShowHideFocusAndPlaceInPhysicalPixels) {
    const unsigned long block = xid("block");
    EXPECT_EQ(probe.call("visible block"), "false");
    EXPECT_EQ(probe.call("move block 100 120"), "ok");
    EXPECT_EQ(probe.call("size block 640 360"), "ok");
    EXPECT_EQ(probe.call("show block"), "ok");
    EXPECT_EQ(probe.call("visible block"), "true");
    // The window manager activates only a window it has mapped.
    ASSERT_TRUE(eventually([&] { return facts(block).mapped; }));
    EXPECT_EQ(probe.call("focus block"), "ok");
    ASSERT_TRUE(eventually([&] { return active_window(x) == block; }))
        << "the active window is " << active_window(x) << ", not " << block;
    const WindowFacts placed = facts(block);
    EXPECT_EQ(placed.x, 100);
    EXPECT_EQ(placed.y, 120);
    EXPECT_EQ(placed.width, 640);
    EXPECT_EQ(placed.height, 360);

    EXPECT_EQ(probe.call("logical-size main 300 200"), "ok");
    EXPECT_TRUE(eventually([&] {
        return facts(xid("main")).width == 300 && facts(xid("main")).height == 200;
    }));
    // A window the user may not resize follows its page down as well as up,
    // though the page has laid itself out at the larger size meanwhile.
    EXPECT_EQ(probe.call("logical-size main 300 500"), "ok");
    EXPECT_TRUE(eventually([&] { return facts(xid("main")).height == 500; }));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(probe.wait_report("loaded"));  // "main"'s among them
    ASSERT_EQ(
        probe.call(
            "eval main const laid = () => innerHeight === 500 ?"
            " __HARNWICK__.invoke('report', {what: 'laid-out'}) : requestAnimationFrame(laid);"
            " laid();"),
        "ok");
    ASSERT_TRUE(probe.wait_report("laid-out"));
    EXPECT_EQ(probe.call("logical-size main 300 150"), "ok");
    EXPECT_TRUE(eventually([&] {
        return facts(xid("main")).width == 300 && facts(xid("main")).height == 150;
    }));

    EXPECT_EQ(probe.call("hide block"), "ok");
    EXPECT_EQ(probe.call("visible block"), "false");
    EXPECT_TRUE(eventually([&] { return !facts(block).mapped; }));
    EXPECT_EQ(probe.call("show nowhere"), "error no window is labelled nowhere");
}

TEST_F(ShellWindows, CloseRequestsGoToTheProgramWhichMayPreventThem) {
    const unsigned long main = xid("main");
    ASSERT_TRUE(mapped_after_start(main));
    request_close(x, main);
    EXPECT_EQ(probe.wait_for("! window main close_requested"), "");
    // The probe answers on the thread that handled the request, after it:
    // a window closed by it would be gone by then.
    EXPECT_EQ(probe.call("exists main"), "true");
    EXPECT_TRUE(facts(main).mapped);

    ASSERT_EQ(probe.call("prevent-close off"), "ok");
    request_close(x, main);
    EXPECT_EQ(probe.wait_for("! window main close_requested"), "");
    EXPECT_TRUE(eventually([&] { return probe.call("exists main") == "false"; }));
    EXPECT_EQ(probe.call("xid main"), "error no window is labelled main");
}

TEST_F(ShellWindows, DragRegionMovesTheWindow) {
    const unsigned long main = xid("main");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(probe.wait_report("loaded"));  // every page, "main"'s too
    ASSERT_TRUE(mapped_after_start(main));
    const WindowFacts before = facts(main);
    // The header is the page's drag region. The page asks for the drag a
    // moment after the press, and the window manager takes the pointer a
    // moment after that: until then a motion moves nothing, so the pointer
    // stirs a little (never left of or above the press) until the window
    // follows.
    xdotool({"mousemove", std::to_string(before.x + 60), std::to_string(before.y + 30), "mousedown",
             "1"});
    int stir = 0;
    ASSERT_TRUE(eventually(
        [&] {
            stir = 10 - stir;
            xdotool({"mousemove", "--sync", std::to_string(before.x + 60 + stir),
                     std::to_string(before.y + 30 + stir / 2)});
            const WindowFacts now = facts(main);
            return now.x != before.x || now.y != before.y;
        },
        15s))
        << "the window never followed the pointer";
    for (int step = 1; step <= 4; ++step) {
        xdotool({"mousemove", "--sync", std::to_string(before.x + 60 + 50 * step),
                 std::to_string(before.y + 30 + 25 * step)});
        std::this_thread::sleep_for(100ms);
    }
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(eventually([&] {
        const WindowFacts after = facts(main);
        return after.x > before.x + 100 && after.y > before.y + 50;
    })) << facts(main).x
        << "," << facts(main).y << " from " << before.x << "," << before.y;
    const WindowFacts after = facts(main);
    EXPECT_LE(after.x, before.x + 200);
    EXPECT_LE(after.y, before.y + 100);

    // A press on the region's button is the button's, not a drag. Once the
    // page has seen it, any drag it wrongly asked for is on its way.
    report_on("main", "mousedown", "pressed");
    xdotool({"mousemove", std::to_string(after.x + 400), std::to_string(after.y + 30), "mousedown",
             "1"});
    ASSERT_TRUE(probe.wait_report("pressed"));
    std::this_thread::sleep_for(300ms);  // time for a wrong drag to begin
    xdotool({"mousemove", "--sync", std::to_string(after.x + 300), std::to_string(after.y + 130)});
    std::this_thread::sleep_for(200ms);
    xdotool({"mouseup", "1"});
    std::this_thread::sleep_for(300ms);  // and for the window to follow it
    EXPECT_EQ(facts(main).x, after.x);
    EXPECT_EQ(facts(main).y, after.y);
}

// The overlay takes the keyboard from the window in front. A switch to that
// window already under way when the overlay comes up (a tool that maps a
// window activates it next) races the overlay's own request, and whichever
// the window manager takes last wins: the overlay then takes the keyboard
// back, and keys typed once things settle are its page's, round after round.
// The main window covers nothing: the user's window keeps what it takes.
TEST_F(ShellWindows, TheOverlayKeepsTheKeyboardFromTheWindowItCovers) {
    const unsigned long block = xid("block");
    const std::string typed = (session.root() / "typed").string();
    auto browser = start_xterm("browser", {"-e", "sh", "-c", "cat > '" + typed + "'"});
    ASSERT_TRUE(browser) << browser.error();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(probe.wait_report("loaded"));
    ASSERT_NO_FATAL_FAILURE(report_keys("block"));
    // Over the whole 1280x1024 screen, as the overlay is shown on a monitor.
    ASSERT_EQ(probe.call("move block 0 0"), "ok");
    ASSERT_EQ(probe.call("size block 1280 1024"), "ok");
    const std::string browser_id = std::to_string(browser->window);

    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(activate_window(browser->window));
        ASSERT_EQ(probe.call("show block"), "ok");
        ASSERT_EQ(probe.call("focus block"), "ok");
        ASSERT_TRUE(xdotool({"windowactivate", browser_id}));
        // A key typed while the browser still has the keyboard is the
        // browser's; the overlay must end up with it.
        EXPECT_TRUE(eventually([&] {
            return xdotool({"key", "k"}) && probe.wait_report("key", 100ms).has_value();
        })) << "the active window is "
            << active_window(x) << ", not the overlay " << block;
        // The window manager names no active window for a moment while it
        // moves the focus; what it settles on is the overlay.
        EXPECT_TRUE(eventually([&] { return active_window(x) == block; }))
            << "the active window is " << active_window(x);
        ASSERT_EQ(probe.call("hide block"), "ok");
        ASSERT_TRUE(eventually([&] { return !facts(block).mapped; }));
    }

    // Hidden, it keeps nothing; and the main window never takes the
    // keyboard back from the user's window.
    ASSERT_EQ(probe.call("focus main"), "ok");
    ASSERT_TRUE(eventually([&] { return active_window(x) == xid("main"); }));
    ASSERT_TRUE(activate_window(browser->window));
    ASSERT_TRUE(xdotool({"type", "hello\n"}));
    EXPECT_TRUE(eventually([&] {
        return read_file_bytes(typed).find("hello") != std::string::npos;
    })) << "the browser got no keys; the active window is "
        << active_window(x);
}

}  // namespace
}  // namespace harnwick::testing
