// Two publish tails that finish in the other order than they took the state
// lock: a poll round's tail waits where the real shell waits for its main
// thread, and a command runs meanwhile, or the other way round. Whatever the
// order, the overlay, the banner, the last "state" event and the tray must
// show the newest state.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "app/engine/snapshot.h"
#include "app/engine/stop_phrase.h"
#include "app/poll/poll_tick.h"
#include "app/surfaces/tray.h"
#include "tests/commands/commands_fixture.h"

namespace harnwick {
namespace {

constexpr std::string_view k_task = "Write the quarterly report";

ForegroundSample window_of(std::string exe, std::string title, NativeWindow window) {
    return ForegroundSample{window, std::move(title), std::move(exe), 900};
}

class PublishOrderTest : public CommandsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CommandsTest::SetUp());
        platform.set_window_rect(social.window, {0, 0, 1280, 800});
    }

    void start(std::string_view options = "null") {
        ok("start_session", R"({"task":")" + std::string(k_task) +
                                R"(","minutes":25,"locked":false,"options":)" +
                                std::string(options) + "}");
    }

    void end_session() {
        ok("end_session", nlohmann::json{{"confirm", make_stop_phrase(k_task)}}.dump());
    }

    // `first` runs on a thread of its own until its tail reaches the
    // platform's `operation`, where it waits; `second` runs to its end
    // meanwhile; then `first` goes on.
    void overtake(std::string_view operation, const std::function<void()>& first,
                  const std::function<void()>& second) {
        platform.hold(operation);
        std::thread waiting(first);
        const bool held = platform.wait_for_held();
        if (held) second();
        platform.release();
        waiting.join();
        ASSERT_TRUE(held) << "the first tail never reached " << operation;
    }

    // What the user sees against what the state now says.
    void expect_shown_as_state(std::string_view what) {
        SCOPED_TRACE(what);
        auto state = shared->lock();
        const Snapshot newest = build_snapshot(*state);
        EXPECT_EQ(shell.window("block")->visible, state->tracking.block_shown);
        EXPECT_EQ(shell.window("nudge")->visible, state->tracking.shown_banner.has_value());
        std::string last_state;
        for (const auto& e : shell.events()) {
            if (e.name == "state") last_state = e.payload;
        }
        EXPECT_EQ(last_state, snapshot_json(newest));
        EXPECT_EQ(shell.tray()->tooltip, tray_tooltip(tray_icon_state(newest.status)));
    }

    const ForegroundSample editor = window_of("code.exe", "report.md - Code", 0x11);
    const ForegroundSample news = window_of("chrome.exe", "Hacker News - Google Chrome", 0x13);
    const ForegroundSample social = window_of("chrome.exe", "reddit - Google Chrome", 0x15);
};

// The poll round decides to show a surface; the session ends before its tail
// has shown it.
TEST_F(PublishOrderTest, ARoundOvertakenByTheEndOfTheSession) {
    struct Case {
        const char* what;
        ForegroundSample before;  // in front for the round before
        ForegroundSample front;   // in front for the round that waits
        const char* held;         // where its tail waits
    };
    const Case cases[] = {
        // The overlay's tail reads the blocked window's place first.
        {"block overlay", editor, social, "rect"},
        // The banner's tail places its window first; the drift is 30 s old.
        {"drift banner", news, news, "place"},
    };
    for (const Case& c : cases) {
        start();
        platform.set_foreground(c.before);
        poll_tick(app);
        clock.advance(30);
        platform.set_foreground(c.front);
        overtake(
            c.held, [&] { poll_tick(app); }, [&] { end_session(); });
        expect_shown_as_state(c.what);
        {
            auto state = shared->lock();
            EXPECT_FALSE(state->session) << c.what;
        }
        // Nothing is left up that "Back to it" could not take down.
        ok("block_back");
        expect_shown_as_state(c.what);
        EXPECT_FALSE(shell.window("block")->visible) << c.what;
        EXPECT_FALSE(shell.window("nudge")->visible) << c.what;
        clock.advance(60);
    }
}

// The mirror: a command's tail waits on the platform, and a poll round
// publishes meanwhile.
TEST_F(PublishOrderTest, ACommandOvertakenByAPollRound) {
    // "Back to it" on the overlay, while the blocked page is still in front:
    // the round shows the overlay again.
    start();
    platform.set_foreground(social);
    poll_tick(app);
    clock.advance(3);
    overtake(
        "minimize", [&] { ok("block_back"); }, [&] { poll_tick(app); });
    expect_shown_as_state("overlay shown again");
    EXPECT_TRUE(shell.window("block")->visible);
    end_session();

    // "Back to work" on a drift banner, as the work phase ends: the round
    // shows the break's banner.
    clock.advance(60);
    start(R"({"cycle":{"work_mins":1,"break_mins":5,"rounds":2}})");
    platform.set_foreground(news);
    poll_tick(app);
    clock.advance(50);
    {
        auto state = shared->lock();
        state->tracking.drift_window = news.window;
        state->tracking.shown_banner = ShownBanner{Banner::drift, 0, now_secs() + 20};
    }
    clock.advance(10);
    overtake(
        "minimize", [&] { ok("nudge_back"); }, [&] { poll_tick(app); });
    expect_shown_as_state("break banner");
    EXPECT_TRUE(shell.window("nudge")->visible);
    EXPECT_EQ(shell.tray()->tooltip, "Harnwick \u00B7 On a break");
}

}  // namespace
}  // namespace harnwick
