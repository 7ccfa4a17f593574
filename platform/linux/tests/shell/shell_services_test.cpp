// The shell's services and its loop: one instance per user, the autostart
// entry, global shortcuts as X key grabs, jobs on the main thread, leaving
// and restarting, a start without its display or in a Wayland session, and
// monitors as GDK sees them.

#include <gtest/gtest.h>

#include <fstream>
#include <sched.h>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/linux/tests/support/desktop_session.h"
#include "platform/linux/tests/support/x_clients.h"
#include "platform/linux/tests/support/x_windows.h"
#include "probe_client.h"

namespace harnwick::testing {
namespace {

using nlohmann::json;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Whether this test may give a process a host name of its own (a UTS
// namespace needs root or CAP_SYS_ADMIN); tried on a thread that then ends.
bool may_name_the_host() {
    bool may = false;
    std::thread([&] { may = ::unshare(CLONE_NEWUTS) == 0; }).join();
    return may;
}

TEST(ShellSingleInstance, ASecondStartHandsOverItsArgumentsAndExitsWithZero) {
    DesktopSession session;
    ASSERT_EQ(session.failure(), "");
    struct Place {
        std::string name;
        Environment environment;
        std::vector<std::string> args;
    };
    std::vector<Place> places{{"the runtime folder", {}, {"--single-instance"}}};
    // Without a runtime folder the files go to the home folder's cache, and
    // with a cloud machine's name their path is longer than a socket's
    // address can hold.
    const bool may_name = may_name_the_host();
    if (may_name)
        places.push_back(
            {"the cache of a long home folder on a machine with a long name",
             {{"XDG_RUNTIME_DIR", ""},
              {"XDG_CACHE_HOME", ""},
              {"HOME", (session.root() / "home" / "first.last-of-a-longer-name").string()}},
             {"--single-instance", "--host-name=ip-172-31-22-100.eu-west-1.compute.internal"}});
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        ProbeClient first(session, place.args, place.environment);
        ASSERT_TRUE(first.started());
        // The second start needs no display: it hands over before GTK starts.
        const auto folder = session.root() / "elsewhere";
        std::filesystem::create_directories(folder);
        std::string command = "cd '" + folder.string() + "' && exec '" + probe_path() + "'";
        for (const std::string& arg : place.args) command += " '" + arg + "'";
        Environment environment = place.environment;
        environment["DISPLAY"] = "";
        auto second = ChildProcess::spawn({"/bin/sh", "-c", command + " --autostart 'two words'"},
                                          {.environment = session.environment(environment)});
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->wait_for(15s), 0);
        const auto handed = first.wait_for("! second-instance ");
        ASSERT_TRUE(handed);
        std::vector<std::string> args = place.args;
        args.insert(args.end(), {"--autostart", "two words"});
        EXPECT_EQ(*handed, json(args).dump() + " " + folder.string());
        EXPECT_TRUE(first.process().running());
    }
    if (!may_name) GTEST_SKIP() << "a long host name needs a UTS namespace, which is refused here";
}

TEST(ShellSingleInstance, StartsAtTheSameMomentLeaveExactlyOneInstance) {
    // No session bus: the instance lock does not need one.
    DesktopSession session({.session_bus = false});
    ASSERT_EQ(session.failure(), "");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<ProbeClient>> starts;
        for (int i = 0; i < 4; ++i)
            starts.push_back(std::make_unique<ProbeClient>(
                session, std::vector<std::string>{"--single-instance", "--no-windows"}));
        std::vector<int> statuses;
        (void)wait_until(
            [&] {
                statuses.clear();
                for (auto& start : starts)
                    if (auto status = start->process().wait_for(0ms)) statuses.push_back(*status);
                return statuses.size() >= 3;
            },
            20s);
        ProbeClient* survivor = nullptr;
        for (auto& start : starts)
            if (start->process().running()) survivor = start.get();
        ASSERT_NE(survivor, nullptr);
        EXPECT_EQ(statuses, std::vector<int>(3, 0));
        ASSERT_TRUE(survivor->started());
        // Three hand-overs reached the one left running: each of the others
        // found it as the instance, so none of them became one as well.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(survivor->wait_for("! second-instance "));
        int running = 0;
        for (auto& start : starts) running += start->process().running() ? 1 : 0;
        EXPECT_EQ(running, 1);
    }
}

TEST(ShellSingleInstance, AnInstanceThatDiedLeavesNoLockBehind) {
    DesktopSession session({.session_bus = false});
    ASSERT_EQ(session.failure(), "");
    {
        ProbeClient first(session, {"--single-instance", "--no-windows"});
        ASSERT_TRUE(first.started());
        first.process().kill_now();
    }
    ProbeClient next(session, {"--single-instance", "--no-windows"});
    EXPECT_TRUE(next.started());
}

TEST(ShellAutostart, TheEntryIsWrittenReadBackAndRemoved) {
    DesktopSession session({.window_manager = false, .session_bus = false});
    ASSERT_EQ(session.failure(), "");
    ProbeClient probe(session, {"--no-windows"});
    ASSERT_TRUE(probe.started());
    const auto entry = session.folder("config") / "autostart" / "harnwick.desktop";
    EXPECT_EQ(probe.call("autostart-status"), "false");
    ASSERT_EQ(probe.call("autostart-enable"), "ok");
    EXPECT_EQ(probe.call("autostart-status"), "true");
    const std::string text = read_text(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=" + probe_path() + " --autostart\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Harnwick\n"), std::string::npos) << text;

    std::ofstream(entry, std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(probe.call("autostart-status"), "false");
    ASSERT_EQ(probe.call("autostart-enable"), "ok");  // enabling again writes a whole new entry
    EXPECT_EQ(probe.call("autostart-status"), "true");

    ASSERT_EQ(probe.call("autostart-disable"), "ok");
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(probe.call("autostart-status"), "false");
    EXPECT_EQ(probe.call("autostart-disable"), "ok");
    EXPECT_EQ(probe.call("data-folder"), (session.folder("data") / "com.harnwick.app").string());
}

TEST(ShellShortcut, AGrabHeldElsewhereFailsAndAnOwnGrabReportsPressAndRelease) {
    DesktopSession session({.session_bus = false});
    ASSERT_EQ(session.failure(), "");
    ProbeClient probe(session, {"--no-windows"});
    ASSERT_TRUE(probe.started());

    ForeignGrab other(session.display(), "k");
    ASSERT_TRUE(other.held());
    EXPECT_EQ(probe.call("shortcut-register Ctrl+Alt+K"),
              "error another application has grabbed the key combination");
    EXPECT_EQ(probe.call("shortcut-registered Ctrl+Alt+K"), "false");

    ASSERT_EQ(probe.call("shortcut-register Ctrl+Alt+L"), "ok");
    EXPECT_EQ(probe.call("shortcut-registered ctrl + alt + l"), "true");
    for (const bool num_lock : {false, true}) {
        SCOPED_TRACE(num_lock);
        if (num_lock) xdotool({"key", "Num_Lock"});
        xdotool({"key", "ctrl+alt+l"});
        EXPECT_EQ(probe.wait_for("! shortcut "), "Ctrl+Alt+L pressed");
        EXPECT_EQ(probe.wait_for("! shortcut "), "Ctrl+Alt+L released");
    }
    // A key held down repeats; the program hears one press. The hold is
    // the user's: long enough for the server to repeat the key.
    xdotool({"keydown", "ctrl+alt+l"});
    EXPECT_EQ(probe.wait_for("! shortcut "), "Ctrl+Alt+L pressed");
    std::this_thread::sleep_for(900ms);
    xdotool({"keyup", "ctrl+alt+l"});
    EXPECT_EQ(probe.wait_for("! shortcut "), "Ctrl+Alt+L released");
    EXPECT_TRUE(probe.take_all("! shortcut ", 500ms).empty());

    ASSERT_EQ(probe.call("shortcut-unregister Ctrl+Alt+L"), "ok");
    xdotool({"key", "ctrl+alt+l"});
    EXPECT_TRUE(probe.take_all("! shortcut ", 500ms).empty());
    EXPECT_EQ(probe.call("shortcut-unregister Ctrl+Alt+L"), "error the shortcut is not registered");
}

TEST(ShellLoop, MainThreadJobsRunInTheOrderTheyWereQueued) {
    DesktopSession session({.window_manager = false, .session_bus = false});
    ASSERT_EQ(session.failure(), "");
    ProbeClient probe(session, {"--no-windows"});
    ASSERT_TRUE(probe.started());
    std::istringstream order(probe.call("post-order"));
    std::vector<std::string> jobs{std::istream_iterator<std::string>(order), {}};
    const auto at = [&](const std::string& job) {
        return std::find(jobs.begin(), jobs.end(), job) - jobs.begin();
    };
    ASSERT_EQ(jobs.size(), 54u);
    // A job queued on the main thread runs after the one that queued it.
    EXPECT_LT(at("m1"), at("m2"));
    EXPECT_LT(at("m2"), at("m3"));
    EXPECT_EQ(at("m2"), at("m1") + 1);
    for (int i = 1; i < 50; ++i)
        EXPECT_LT(at("w" + std::to_string(i - 1)), at("w" + std::to_string(i)));
    EXPECT_LT(at("w49"), at("wend"));
}

TEST(ShellLoop, ExitLeavesWithTheCodeAndRestartStartsTheSameProgramAgain) {
    DesktopSession session({.window_manager = false, .session_bus = false});
    ASSERT_EQ(session.failure(), "");
    {
        ProbeClient probe(session, {"--no-windows"});
        ASSERT_TRUE(probe.started());
        probe.call("quit-thread 7", 1s);
        EXPECT_EQ(probe.process().wait_for(10s), 7);
    }
    // With windows, pages and a tray, so that a sanitizer build's leak check
    // at the end covers them.
    ProbeClient probe(session, {"--autostart"});
    const auto first = probe.wait_for("! started ", 30s);  // as long as started() waits
    ASSERT_TRUE(first);
    ASSERT_EQ(probe.call("tray"), "ok");
    (void)probe.call("restart-thread", 2s);
    // The same process, the same program and the same arguments.
    EXPECT_EQ(probe.wait_for("! started ", 30s), first);
    (void)probe.call("restart", 2s);
    EXPECT_EQ(probe.wait_for("! started ", 30s), first);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(probe.wait_report("loaded"));
    ASSERT_EQ(probe.call("tray"), "ok");
    EXPECT_EQ(probe.call("quit 0"), "ok");
    EXPECT_EQ(probe.process().wait_for(10s), 0);
}

// A start that cannot open its display says why, in the words of the call
// that failed: out of descriptors is not a display that is gone. Sanitized,
// the probe cannot run out of descriptors: the sanitizers' own checks need
// some (UBSan's vptr check reads memory through a pipe), and fail first.
TEST(ShellStart, ADisplayThatCannotBeOpenedIsNamedWithItsCause) {
    DesktopSession session({.window_manager = false, .session_bus = false});
    ASSERT_EQ(session.failure(), "");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Environment changes;
        std::string message;
        bool sanitized;  // runs in a sanitizer build too
    };
    const Case cases[] = {
        {"every descriptor in use",
         {"--no-windows", "--files-left=0"},
         {},
         "cannot open the display " + session.display() + ": Too many open files",
         false},
        {"no display set",
         {"--no-windows"},
         {{"DISPLAY", ""}},
         "cannot open the display: DISPLAY is not set",
         true},
        {"GDK told to take Wayland alone",
         {"--no-windows"},
         {{"GDK_BACKEND", "wayland"}},
         "cannot open the display: GDK_BACKEND=wayland leaves out X11",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (HARNWICK_SANITIZED && !c.sanitized) continue;
        const auto log = session.root() / (std::string(c.name) + ".log");
        ProbeClient probe(session, c.args, c.changes, log.string());
        EXPECT_EQ(probe.process().wait_for(15s), 1);
        const std::string text = read_text(log);
        EXPECT_NE(text.find("error while running Harnwick: " + c.message + "\n"), std::string::npos)
            << text;
    }
    if (HARNWICK_SANITIZED) GTEST_SKIP() << "out of descriptors only in a build without sanitizers";
}

// A Wayland session (Debian's GNOME) has GTK take Wayland first unless told
// otherwise; the shell's windows, grabs and tray are X11's, so it comes up
// on the session's X server, as XWayland is there, shows its page and prints
// nothing of GTK's. (WebKit's web process opens a display of its own.)
TEST(ShellStart, InAWaylandSessionTheShellIsAClientOfTheXServer) {
    DesktopSession session({.session_bus = false, .wayland_compositor = true});
    ASSERT_EQ(session.failure(), "");
    ASSERT_NE(session.wayland_display(), "");
    const auto log = session.root() / "probe.log";
    {
        ProbeClient probe(session, {"--only=main"}, {{"GDK_BACKEND", ""}}, log.string());
        ASSERT_TRUE(probe.started()) << read_text(log);
        ASSERT_EQ(probe.call("show main"), "ok") << read_text(log);
        const std::string xid = probe.call("xid main");
        ASSERT_TRUE(!xid.empty() && xid.find_first_not_of("0123456789") == std::string::npos)
            << xid << "\n"
            << read_text(log);
        const unsigned long window = std::stoul(xid);
        XConnection x(session.display());
        const bool mapped =
            wait_until([&] { return window_facts(x, window).value_or(WindowFacts{}).mapped; });
        EXPECT_TRUE(mapped) << "the main window is not on " << session.display();
        EXPECT_TRUE(probe.wait_report("loaded"));
        EXPECT_EQ(probe.call("shortcut-register Ctrl+Alt+L"), "ok");
        EXPECT_EQ(probe.call("quit 0"), "ok");
        EXPECT_EQ(probe.process().wait_for(10s), 0);
    }
    std::istringstream lines(read_text(log));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("(harnwick_shell_probe:")) ADD_FAILURE() << line;
    }
}

TEST(ShellMonitors, TwoMonitorsAreReportedInPhysicalPixels) {
    DesktopSession session({.two_monitors = true, .session_bus = false, .scale = 2});
    ASSERT_EQ(session.failure(), "");
    ProbeClient probe(session);
    ASSERT_TRUE(probe.started());
    const json monitors = json::parse(probe.call("monitors"));
    ASSERT_EQ(monitors.size(), 2u) << monitors;
    EXPECT_EQ(monitors[0],
              json({{"scale", 2.0}, {"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}));
    EXPECT_EQ(monitors[1],
              json({{"scale", 2.0}, {"x", 1920}, {"y", 0}, {"width", 1920}, {"height", 1080}}));
    EXPECT_EQ(json::parse(probe.call("primary")), monitors[0]);

    // A window placed on the second monitor in physical pixels lands there.
    ASSERT_EQ(probe.call("move block 2020 100"), "ok");
    ASSERT_EQ(probe.call("size block 800 400"), "ok");
    ASSERT_EQ(probe.call("show block"), "ok");
    XConnection x(session.display());
    const unsigned long block = std::stoul(probe.call("xid block"));
    WindowFacts facts;
    const bool placed = wait_until([&] {
        facts = window_facts(x, block).value_or(WindowFacts{});
        return facts.mapped && facts.x == 2020 && facts.y == 100 && facts.width == 800 &&
               facts.height == 400;
    });
    EXPECT_TRUE(placed) << facts.x << "," << facts.y << " " << facts.width << "x" << facts.height;
}

}  // namespace
}  // namespace harnwick::testing
