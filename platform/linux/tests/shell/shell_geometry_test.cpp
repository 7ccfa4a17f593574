// Where the shell's windows go and how large they are, as the user's desktop
// makes them: a page's pixels against the window's at every text scale and
// screen scale, and a window that grows on a small screen.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/linux/tests/support/desktop_session.h"
#include "platform/linux/tests/support/x_clients.h"
#include "platform/linux/tests/support/x_windows.h"
#include "probe_client.h"

namespace harnwick::testing {
namespace {

using nlohmann::json;

class ShellGeometry : public ::testing::Test {
protected:
    explicit ShellGeometry(DesktopOptions options = {}) : session(options) {}

    void start(const Environment& changes = {}) {
        ASSERT_EQ(session.failure(), "");
        probe.reset();
        probe.emplace(session, std::vector<std::string>{}, changes,
                      (session.root() / "probe.log").string());
        ASSERT_TRUE(probe->started());
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(probe->wait_report("loaded"));
    }

    // What the page in window `label` reports: `expression`, once `ready`
    // holds in it.
    json page(const std::string& label, const std::string& ready, const std::string& expression) {
        const std::string what = "geometry" + std::to_string(++m_reports);
        const std::string script =
            "{ const tell = () => (" + ready + ") ? __HARNWICK__.invoke('report', {what: '" + what +
            "', out: (" + expression + ")}) : requestAnimationFrame(tell); tell(); }";
        EXPECT_EQ(probe->call("eval " + label + " " + script), "ok");
        const auto text = probe->wait_report(what);
        if (!text) return json();
        return json::parse(*text, nullptr, false)["out"];
    }

    // The X server's own resource database, which GTK reads its font
    // resolution from when no settings daemon runs.
    void set_font_dpi(int dpi) {
        const auto file = session.root() / "resources";
        std::ofstream(file) << "Xft.dpi: " << dpi << "\n";
        const auto merged = run_command({"xrdb", "-merge", file.string()});
        ASSERT_TRUE(merged && merged->status == 0) << "xrdb failed";
    }

    unsigned long xid(const std::string& label) { return std::stoul(probe->call("xid " + label)); }

    // The window manager acts a moment after a request: a test waits until
    // the window stands at `y` with `height`, and says where it is if not.
    ::testing::AssertionResult stands(unsigned long window, int y, int height) {
        WindowFacts f;
        const bool there = wait_until([&] {
            f = window_facts(x, window).value_or(WindowFacts{});
            return f.mapped && f.y == y && f.height == height;
        });
        if (there) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the window is " << f.width << "x" << f.height << " at " << f.x << "," << f.y
               << (f.mapped ? "" : ", not mapped") << "; wanted " << height << " high at y=" << y;
    }

    void TearDown() override {
        if (!HasFailure()) return;
        std::ifstream file(session.root() / "probe.log");
        std::cerr << "--- the probe's log:\n"
                  << std::string(std::istreambuf_iterator<char>(file), {}) << "---\n";
    }

    DesktopSession session;
    std::optional<ProbeClient> probe;
    XConnection x{session.display()};
    int m_reports = 0;
};

// A panel shows again where it was when it was hidden, at the height it
// has then: where GTK first centred it at another height, and where the
// user dragged it.
TEST_F(ShellGeometry, AHiddenPanelShowsAgainWhereItWas) {
    ASSERT_NO_FATAL_FAILURE(start());
    const unsigned long main = xid("main");
    ASSERT_TRUE(stands(main, (1024 - 400) / 2, 400));
    ASSERT_EQ(probe->call("logical-size main 440 200"), "ok");
    ASSERT_TRUE(stands(main, 312, 200));
    for (const char* where : {"centred", "dragged"}) {
        SCOPED_TRACE(where);
        const WindowFacts before = window_facts(x, main).value_or(WindowFacts{});
        ASSERT_EQ(probe->call("hide main"), "ok");
        ASSERT_TRUE(wait_until([&] {
            return !window_facts(x, main).value_or(WindowFacts{}).mapped;
        }));
        ASSERT_EQ(probe->call("show main"), "ok");
        EXPECT_TRUE(stands(main, before.y, 200));
        EXPECT_EQ(window_facts(x, main).value_or(WindowFacts{}).x, before.x);
        ASSERT_TRUE(xdotool({"windowmove", std::to_string(main), "100", "150"}));
        ASSERT_TRUE(stands(main, 150, 200));
    }
}

// A laptop's 1366x768 screen with a 40px panel along its bottom that keeps
// its room: the work area is 1366x728.
class ShellOnALaptop : public ShellGeometry {
protected:
    ShellOnALaptop() : ShellGeometry({.width = 1366, .height = 768}) {}

    void SetUp() override {
        ASSERT_EQ(session.failure(), "");
        ASSERT_TRUE(panel.shown());
        ASSERT_TRUE(wait_until([] {
            return xprop(0, "_NET_WORKAREA").find("= 0, 0, 1366, 728") != std::string::npos;
        })) << xprop(0, "_NET_WORKAREA");
        ASSERT_NO_FATAL_FAILURE(start());
    }

    BottomPanel panel{session.display(), 40};
};

// Larger text makes the pages' text larger and nothing else: a CSS pixel
// stays one logical pixel of the window, so the sizes the pages send and
// the sizes the core gives their windows mean the same, whichever way the
// desktop asks for larger text or a denser screen.
TEST_F(ShellGeometry, APageKeepsItsWindowsPixelsAndOnlyItsTextFollowsTheTextScale) {
    struct Case {
        const char* name;
        Environment environment;
        int font_dpi;
        double text;  // how much larger the text is
        int pixel_ratio;
    };
    const Case cases[] = {
        {"text scale 1", {}, 96, 1, 1},
        {"text scale 1.25", {{"GDK_DPI_SCALE", "1.25"}}, 96, 1.25, 1},
        {"text scale 1.5", {{"GDK_DPI_SCALE", "1.5"}}, 96, 1.5, 1},
        {"text scale 2", {{"GDK_DPI_SCALE", "2"}}, 96, 2, 1},
        {"Xft.dpi 120", {}, 120, 1.25, 1},
        {"Xft.dpi 144", {}, 144, 1.5, 1},
        {"GDK_SCALE 2", {{"GDK_SCALE", "2"}}, 96, 1, 2},
        {"GDK_SCALE 2 and text scale 1.5",
         {{"GDK_SCALE", "2"}, {"GDK_DPI_SCALE", "1.5"}},
         96,
         1.5,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(set_font_dpi(c.font_dpi));
        ASSERT_NO_FATAL_FAILURE(start(c.environment));
        ASSERT_EQ(probe->call("show nudge"), "ok");
        const json main =
            page("main", "true",
                 "(() => { const e = document.createElement('span'); e.style.fontSize = '20px';"
                 " document.body.append(e); const size = getComputedStyle(e).fontSize;"
                 " e.remove(); return { width: innerWidth, height: innerHeight,"
                 " ratio: devicePixelRatio, text: parseFloat(size) / 20 }; })()");
        ASSERT_TRUE(main.is_object());
        EXPECT_EQ(main["width"], 440);
        EXPECT_EQ(main["height"], 400);
        EXPECT_EQ(main["ratio"], c.pixel_ratio);
        EXPECT_DOUBLE_EQ(main["text"].get<double>(), c.text);
        EXPECT_EQ(page("nudge", "innerHeight > 0", "[innerWidth, innerHeight]"),
                  json::array({560, 64}));
        // A size the page asks for is the size its window takes.
        ASSERT_EQ(probe->call("logical-size main 440 300"), "ok");
        EXPECT_EQ(page("main", "innerHeight !== 400", "[innerWidth, innerHeight]"),
                  json::array({440, 300}));
    }

    // The text scale changed while the program runs, as a settings daemon
    // changes it: the text follows, the pixels stay.
    ASSERT_NO_FATAL_FAILURE(set_font_dpi(96));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(probe->call("show nudge"), "ok");
    const std::string text =
        "(() => { const e = document.createElement('span');"
        " e.style.fontSize = '20px'; document.body.append(e);"
        " const size = parseFloat(getComputedStyle(e).fontSize);"
        " e.remove(); return size / 20; })()";
    for (const auto& [dpi, scale] : {std::pair{144, "1.5"}, std::pair{120, "1.25"}}) {
        SCOPED_TRACE(dpi);
        ASSERT_EQ(probe->call("font-dpi " + std::to_string(dpi)), "ok");
        for (const char* label : {"main", "nudge"}) {
            SCOPED_TRACE(label);
            EXPECT_EQ(page(label, text + " === " + scale,
                           "[innerWidth, innerHeight, " + text + "]"),
                      label == std::string("main") ? json::array({440, 400, std::stod(scale)})
                                                   : json::array({560, 64, std::stod(scale)}));
        }
    }
}

// The page asks for more height than the screen has (five steps, breaks,
// the allowed apps and the schedule open): the window never passes the work
// area, moves up only as far as it must to stay in it, and goes back to its
// place once it fits there again, the place the user moved it to included.
TEST_F(ShellOnALaptop, AGrowingWindowStaysInsideTheWorkAreaMovingUpOnlyAsFarAsItMust) {
    const unsigned long main = xid("main");
    // Centred in the work area by GTK at first.
    ASSERT_TRUE(stands(main, (728 - 400) / 2, 400));
    struct Step {
        const char* name;
        int asked;
        int y;
        int height;
    };
    const auto follow = [&](const Step& step) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(probe->call("logical-size main 440 " + std::to_string(step.asked)), "ok");
        EXPECT_TRUE(stands(main, step.y, step.height));
    };
    for (const Step& step : {
             Step{"fits where it is", 564, 164, 564},
             Step{"moves up only as far as it must", 700, 28, 700},
             Step{"never taller than the work area", 900, 0, 728},
             Step{"back at its place once it fits", 300, 164, 300},
         })
        ASSERT_NO_FATAL_FAILURE(follow(step));

    ASSERT_TRUE(xdotool({"windowmove", std::to_string(main), "463", "400"}));
    ASSERT_TRUE(stands(main, 400, 300));
    for (const Step& step : {
             Step{"moves up from where the user put it", 500, 228, 500},
             Step{"and goes back there", 200, 400, 200},
         })
        ASSERT_NO_FATAL_FAILURE(follow(step));
}

}  // namespace
}  // namespace harnwick::testing
