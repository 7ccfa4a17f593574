// The media check against a real player on the test desktop's private session
// bus: mpv with its MPRIS plugin, playing a generated tone with no audio or
// video output; playerctl says independently what the bus reports.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/linux/desktop/mpris_media.h"
#include "tests/support/child_process.h"
#include "tests/support/patience.h"
#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

using namespace std::chrono_literals;

constexpr const char* k_mpris_plugin = "/usr/lib/mpv-mpris/mpris.so";

// --idle keeps mpv on the bus after "stop".
testing::ChildProcess start_player() {
    auto player = testing::ChildProcess::spawn({"mpv", "--no-config", "--ao=null", "--vo=null",
                                                "--really-quiet", "--idle=yes",
                                                std::string("--script=") + k_mpris_plugin,
                                                "av://lavfi:sine=frequency=440:duration=600"},
                                               {.log_path = "/dev/null"});
    EXPECT_TRUE(player) << player.error();
    return player ? std::move(*player) : testing::ChildProcess();
}

// playerctl's word for the players' status, one line per player.
std::string playerctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"playerctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = testing::run_command(argv);
    if (!result) return "(" + result.error() + ")";
    std::string out = result->out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool players_are(const std::string& statuses) {
    return testing::wait_until([&] { return playerctl({"-a", "status"}) == statuses; });
}

// The check follows the bus a moment after playerctl sees a change there.
bool answers(MprisMedia& media, bool playing) {
    return testing::wait_until([&] { return media.media_playing() == playing; });
}

TEST(MprisMedia, FollowsARealPlayerThroughItsStates) {
    MprisMedia media(session_bus_address());
    EXPECT_TRUE(answers(media, false));  // no player on the bus
    EXPECT_EQ(playerctl({"-l"}), "");

    testing::ChildProcess player = start_player();
    ASSERT_TRUE(players_are("Playing"));

    const struct {
        const char* command;
        const char* status;
        bool playing;
    } steps[] = {
        {nullptr, "Playing", true},
        {"pause", "Paused", false},
        {"play", "Playing", true},
        {"stop", "Stopped", false},
    };
    for (const auto& step : steps) {
        if (step.command != nullptr) {
            ASSERT_TRUE(testing::run_command({"playerctl", step.command}));
        }
        ASSERT_TRUE(players_are(step.status)) << step.status;
        EXPECT_TRUE(answers(media, step.playing)) << step.status;
    }

    // Gone from the bus: nothing plays again.
    player.stop();
    ASSERT_TRUE(testing::wait_until([&] { return playerctl({"-l"}).empty(); }));
    EXPECT_TRUE(answers(media, false));
}

TEST(MprisMedia, AnyOfSeveralPlayersPlaying) {
    MprisMedia media(session_bus_address());
    testing::ChildProcess first = start_player();
    ASSERT_TRUE(players_are("Playing"));
    ASSERT_TRUE(testing::run_command({"playerctl", "pause"}));
    ASSERT_TRUE(players_are("Paused"));
    testing::ChildProcess second = start_player();
    ASSERT_TRUE(testing::wait_until([&] {
        const std::string all = playerctl({"-a", "status"});
        return all == "Paused\nPlaying" || all == "Playing\nPaused";
    }));
    EXPECT_TRUE(answers(media, true));

    ASSERT_TRUE(testing::run_command({"playerctl", "-a", "pause"}));
    ASSERT_TRUE(players_are("Paused\nPaused"));
    EXPECT_TRUE(answers(media, false));
}

// A player stopped with SIGSTOP answers nothing. The check does not ask it:
// it answers with what that player said last, and follows the other players
// meanwhile.
TEST(MprisMedia, AFrozenPlayerHoldsNoCheckUp) {
    MprisMedia media(session_bus_address(), testing::patient(300ms));
    testing::ChildProcess first = start_player();
    ASSERT_TRUE(players_are("Playing"));
    ASSERT_TRUE(answers(media, true));
    ASSERT_TRUE(first.suspend());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(media.media_playing(), true);
    first.resume();

    ASSERT_TRUE(testing::run_command({"playerctl", "pause"}));
    ASSERT_TRUE(players_are("Paused"));
    ASSERT_TRUE(answers(media, false));
    ASSERT_TRUE(first.suspend());
    EXPECT_EQ(media.media_playing(), false);
    {
        testing::ChildProcess second = start_player();
        EXPECT_TRUE(answers(media, true));
    }
    EXPECT_TRUE(answers(media, false));
    first.resume();
}

TEST(MprisMedia, NoBusOrASilentBusFailsTheCheck) {
    // A socket that takes connections and never speaks, as a hung bus would.
    const testing::TempDir folder(testing::TempDirPlace::short_path);
    const auto path = folder / "silent-bus";
    const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);

    const struct {
        const char* what;
        std::optional<std::string> address;
        const char* message;
    } cases[] = {
        {"no session bus", std::nullopt, "no session bus"},
        {"nothing at the address", "unix:path=/nonexistent/harnwick-bus", "cannot reach"},
        {"a bus that never answers", "unix:path=" + path.string(), "has not answered yet"},
    };
    for (const auto& c : cases) {
        MprisMedia media(c.address, testing::patient(300ms));
        const auto says = [&] {
            const auto playing = media.media_playing();
            return playing ? std::string("(an answer)") : playing.error().message;
        };
        EXPECT_TRUE(testing::wait_until([&] {
            return says().find(c.message) != std::string::npos;
        })) << c.what
            << ": " << says();
        EXPECT_NE(says().find(c.message), std::string::npos)  // and again
            << c.what << ": " << says();
    }
    close(silent);
}

TEST(MprisMedia, FindsTheSessionBusFromTheEnvironment) {
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string socket_in_runtime = "unix:path=" + runtime + "/bus";
    const struct {
        const char* what;
        const char* bus;
        const char* runtime;
        std::optional<std::string> expected;
    } cases[] = {
        {"the address given", bus.c_str(), runtime.c_str(), bus},
        {"the runtime folder's socket", nullptr, runtime.c_str(), socket_in_runtime},
        {"an empty address", "", runtime.c_str(), socket_in_runtime},
        {"a runtime folder without a bus", nullptr, "/nonexistent", std::nullopt},
        {"a relative runtime folder", nullptr, "relative", std::nullopt},
        {"neither", nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        c.bus != nullptr ? setenv("DBUS_SESSION_BUS_ADDRESS", c.bus, 1)
                         : unsetenv("DBUS_SESSION_BUS_ADDRESS");
        c.runtime != nullptr ? setenv("XDG_RUNTIME_DIR", c.runtime, 1)
                             : unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(session_bus_address(), c.expected) << c.what;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

}  // namespace
}  // namespace harnwick
