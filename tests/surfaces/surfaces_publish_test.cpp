/*
 * Runs publish_tail, the step that follows an operation, against the fixture's in-memory program.
 * It checks what reaches the shell, the scripted platform and the tray: broadcast hide events,
 * nudge and block payloads, focus on the blocked window's monitor, replacement of invalid text,
 * foreign window actions, main window showing and tray caching. Each case sets state under the
 * lock and releases it, clears the recorded calls or events, then runs one tail, so only that
 * tail's effects are compared. The publish queue, today_text and publish_state are also tested on
 * their own.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/base/clock.h"
#include "app/surfaces/publish.h"
#include "app/surfaces/publish_queue.h"
#include "app/surfaces/surfaces.h"
#include "tests/support/surfaces_fixture.h"

namespace harnwick {
namespace {

using testing::RecordedEvent;

ActiveSession session_with_steps(std::vector<Step> steps) {
    ActiveSession s;
    // The quotes check that the task is escaped in the JSON payloads below.
    s.task = "write \"the\" report";
    s.steps = std::move(steps);
    s.id = 1;
    s.started_at = 1'773'000'000;
    return s;
}

class PublishTest : public SurfacesAppTest {
protected:
    // The tail as an operation runs it: change under the lock, then publish.
    void run_tail(SurfaceActions actions) {
        auto state = shared->lock();
        publish_tail(app, state, std::move(actions));
        // publish_tail is handed the guard and must release it before it returns, since shell
        // calls made under the lock fail the test.
        EXPECT_FALSE(state_lock_held_by_this_thread());
    }

    std::vector<std::string> event_names() const {
        std::vector<std::string> out;
        for (const RecordedEvent& e : shell.events()) out.push_back(e.target + " " + e.name);
        return out;
    }
};

TEST_F(PublishTest, HidingBothSurfacesReachesAllSixteenLabels) {
    shell.set_monitors({{1.0, 0, 0, 1920, 1080}, {1.0, 1920, 0, 1920, 1080}});
    ASSERT_TRUE(ensure_surface_windows(app, 2));
    shell.set_visible("nudge", true);
    shell.set_visible("block-2", true);
    shell.clear_events();
    run_tail({action::HideNudge{}, action::HideBlock{}});

    std::vector<RecordedEvent> expected;
    for (Surface s : {Surface::nudge, Surface::block}) {
        for (int i = 0; i < 8; ++i) {
            expected.push_back({surface_label(s, i),
                                s == Surface::nudge ? "nudge:hide" : "block:hide", "null"});
        }
    }
    auto events = shell.events();
    // Each hide goes to all eight labels of both surfaces, existing or not, followed by one state
    // broadcast to *. That makes 16 + 1 events, while hide calls reach only the four windows that
    // exist.
    ASSERT_EQ(events.size(), 17u);
    EXPECT_EQ(events.back().target, "*");
    EXPECT_EQ(events.back().name, "state");
    events.pop_back();
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(shell.window("nudge")->visible);
    EXPECT_FALSE(shell.window("block-2")->visible);
    EXPECT_EQ(shell.count_calls("hide"), 4u);  // only the windows that exist
}

TEST_F(PublishTest, NudgePayloadCarriesTheFirstOpenStep) {
    shell.set_monitors({{1.0, 0, 0, 1280, 720}});
    struct Case {
        std::vector<Step> steps;
        const char* step_json;
    };
    // Each step pair is a text and a done flag. The payload carries the first step not done, or
    // null if there is none.
    const Case cases[] = {
        {{}, "null"},
        {{{"outline", true}, {"draft", true}}, "null"},
        {{{"outline", true}, {"draft", false}, {"edit", false}}, R"("draft")"},
    };
    for (const Case& c : cases) {
        {
            auto state = shared->lock();
            state->session = session_with_steps(c.steps);
        }
        shell.clear_events();
        // Payload keys come out as banner, step, task, and break_start carries its until time.
        run_tail({action::Nudge{Banner::break_start, 1'773'000'300}});
        const auto shown = shell.events_to("nudge");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].name, "nudge:show");
        EXPECT_EQ(shown[0].payload,
                  std::string(R"({"banner":{"kind":"break_start","until":1773000300},"step":)") +
                      c.step_json + R"(,"task":"write \"the\" report"})");
    }
    // On one 1280-wide monitor the banner is placed at (1280-560)/2 = 360, 18 down.
    EXPECT_EQ(platform.placed().back(),
              (testing::PlacedWindow{shell.window("nudge")->handle, 360, 18, 560, 64}));
    EXPECT_FALSE(shell.window("nudge")->focused);  // the banner never takes the focus

    // Without a session both texts are null.
    {
        auto state = shared->lock();
        state->session.reset();
    }
    shell.clear_events();
    run_tail({action::Nudge{Banner::drift, 0}});
    EXPECT_EQ(shell.events_to("nudge")[0].payload,
              R"({"banner":{"kind":"drift"},"step":null,"task":null})");
}

TEST_F(PublishTest, BlockFocusesTheMonitorOfTheBlockedWindow) {
    shell.set_monitors({{1.0, 0, 0, 1920, 1080}, {1.0, 1920, 0, 1920, 1080}});
    ASSERT_TRUE(ensure_surface_windows(app, 2));
    struct Case {
        std::optional<NativeWindow> block_window;
        std::optional<WindowRect> rect;
        const char* focused;
    };
    // The centre of the block window's rectangle picks the monitor. If the window has no rect,
    // lies on no monitor, or no block window is set, the first label gets the focus. In the fourth
    // case (1900+1941)/2 gives 1920, which is the second monitor's left edge.
    const Case cases[] = {
        {77, WindowRect{2000, 100, 3000, 900}, "block-2"},
        {77, std::nullopt, "block"},                      // the window is gone
        {77, WindowRect{-900, 100, -100, 900}, "block"},  // on no monitor
        {77, WindowRect{1900, 0, 1941, 10}, "block-2"},   // centre 1920 belongs to the second
        {std::nullopt, WindowRect{2000, 100, 3000, 900}, "block"},
    };
    for (const Case& c : cases) {
        platform.forget_window(77);
        if (c.rect) platform.set_window_rect(77, *c.rect);
        {
            auto state = shared->lock();
            state->tracking.block_window = c.block_window;
            state->session = session_with_steps({});
        }
        shell.clear_calls();
        shell.clear_events();
        run_tail({action::Block{"Social media"}});
        EXPECT_EQ(shell.calls_matching("focus"),
                  std::vector<std::string>{std::string("focus ") + c.focused});
        // Whichever window is focused, block-2 is filled with the same payload.
        EXPECT_EQ(shell.events_to("block-2")[0].payload,
                  R"({"label":"Social media","task":"write \"the\" report"})");
    }
}

TEST_F(PublishTest, PayloadsShowInvalidTextsReplacedRatherThanNotAtAll) {
    shell.set_monitors({{1.0, 0, 0, 1280, 720}});
    {
        auto state = shared->lock();
        state->session = session_with_steps({{"draft \xC3", false}});
        state->session->task = "essay\xFF";
    }
    ::testing::internal::CaptureStderr();
    run_tail({action::Nudge{Banner::drift, 0}, action::Block{"Games\xE2\x82"}});
    // The state record is data, not a text to show: it is refused instead.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "harnwick: state: task: text is not valid UTF-8\n");
    EXPECT_EQ(
        shell.events_to("nudge")[0].payload,
        "{\"banner\":{\"kind\":\"drift\"},\"step\":\"draft \xEF\xBF\xBD\",\"task\":\"essay\xEF\xBF\xBD\"}");
    EXPECT_EQ(shell.events_to("block")[0].payload,
              "{\"label\":\"Games\xEF\xBF\xBD\",\"task\":\"essay\xEF\xBF\xBD\"}");
}

TEST_F(PublishTest, ForeignWindowsAndTheMainWindow) {
    platform.fail("close");
    shell.set_visible("main", false);
    // With every close failing, close 6 is tried once and the later minimize of 7 still runs. None
    // of these actions shows the main window.
    run_tail({action::Minimize{5}, action::Close{6}, action::Time{10, 0}, action::Minimize{7}});
    EXPECT_EQ(platform.minimized(), (std::vector<NativeWindow>{5, 7}));
    EXPECT_EQ(platform.count_calls("close 6"), 1u);
    EXPECT_FALSE(shell.window("main")->visible);

    // SessionOver brings the main window back, and ShowMain also focuses it.
    run_tail({action::SessionOver{}});
    EXPECT_TRUE(shell.window("main")->visible);
    shell.set_visible("main", false);
    run_tail({action::ShowMain{}});
    EXPECT_TRUE(shell.window("main")->visible);
    EXPECT_TRUE(shell.window("main")->focused);
}

TEST(TodayTextTest, Figures) {
    // Negative seconds show as 0m. Minutes are whole and round down, so 3599 gives 59m. From one
    // hour on, the minutes take two digits.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Today: 0m focused"},
        {-50, "Today: 0m focused"},
        {59, "Today: 0m focused"},
        {3599, "Today: 59m focused"},
        {3600, "Today: 1h 00m focused"},
        {5400, "Today: 1h 30m focused"},
        {36000 + 61, "Today: 10h 01m focused"},
    };
    for (const auto& [secs, text] : cases) EXPECT_EQ(today_text(secs), text) << secs;
}

TEST_F(PublishTest, TrayChangesOnlyWhatChanged) {
    ManualClock clock{1'773'000'000};
    // The first publish sets today's text once; the picture stays at idle.
    run_tail({});
    EXPECT_EQ(shell.calls_matching("set_"),
              std::vector<std::string>{"set_menu_item_text today Today: 0m focused"});
    const auto state_events = shell.events_to("*");
    ASSERT_EQ(state_events.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(state_events[0].payload)["status"], "no_session");

    shell.clear_calls();
    run_tail({});
    EXPECT_TRUE(shell.calls_matching("set_").empty());

    {
        auto state = shared->lock();
        state->session = session_with_steps({});
        state->tracking.status = FocusStatus::drifting;
    }
    shell.clear_calls();
    run_tail({});
    // Drifting sets the picture and then the tooltip. The today text is still 0m, so it is not set
    // again.
    EXPECT_EQ(shell.calls_matching("set_"),
              (std::vector<std::string>{
                  "set_tray_icon main " +
                      std::to_string(tray_picture(TrayIconState::drifting).size()) + " bytes",
                  "set_tray_tooltip main Harnwick \xC2\xB7 Drifting"}));

    // Drifting to away: back to the idle picture and the plain tooltip.
    {
        auto state = shared->lock();
        state->tracking.status = FocusStatus::away;
    }
    // With the picture call failing, the tooltip still updates to the plain text.
    shell.fail("set_tray_icon");
    shell.clear_calls();
    run_tail({});
    EXPECT_EQ(shell.calls_matching("set_tray_tooltip"),
              std::vector<std::string>{"set_tray_tooltip main Harnwick"});
    EXPECT_EQ(shell.tray()->tooltip, "Harnwick");

    // The cache took the index although the picture failed: no retry.
    shell.heal("set_tray_icon");
    shell.clear_calls();
    run_tail({});
    EXPECT_TRUE(shell.calls_matching("set_").empty());
}

// A tail whose thread is still on its way (turn taken, work not handed in)
// holds back the later ones; a main loop that is gone leaves the work to the
// publishing thread.
TEST_F(PublishTest, TailsRunInTheOrderOfTheirTurns) {
    PublishQueue queue;
    std::vector<int> ran;
    // Turns are numbered in the order they are taken. Work handed in under a later turn waits
    // until every earlier turn has been handed in, and then run_due runs it all in turn order.
    const std::uint64_t first = queue.take_turn();
    const std::uint64_t second = queue.take_turn();
    queue.hand_in(second, [&] { ran.push_back(2); });
    queue.run_due();
    EXPECT_TRUE(ran.empty());
    queue.hand_in(first, [&] { ran.push_back(1); });
    queue.run_due();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // When the main thread cannot take the work, the publishing thread does it itself: one state
    // broadcast and one focus.
    shell.fail("run_on_main_thread");
    run_tail({action::ShowMain{}});
    EXPECT_EQ(shell.count_calls("emit_all state"), 1u);
    EXPECT_EQ(shell.count_calls("focus main"), 1u);
}

TEST_F(PublishTest, FailuresOfTheTrayAndEventsAreDropped) {
    // Failing events and a failing menu text do not stop the main window from showing.
    shell.fail("emit_all");
    shell.fail("set_menu_item_text");
    run_tail({action::ShowMain{}});
    EXPECT_TRUE(shell.window("main")->visible);
    // The text counts as shown: a failing menu is not hammered every tick.
    shell.clear_calls();
    run_tail({});
    EXPECT_TRUE(shell.calls_matching("set_menu_item_text").empty());
}

TEST(PublishWithoutTrayTest, OnlyTheStateEvent) {
    testing::MemoryShell shell;
    testing::ScriptedPlatform platform;
    Snapshot snapshot;
    snapshot.status = FocusStatus::on_task;
    // A shell with no tray and no windows gets exactly one call, the state broadcast, even though
    // the status is on_task.
    publish_state({shell, platform}, snapshot);
    EXPECT_EQ(shell.count_calls("emit_all state"), 1u);
    EXPECT_EQ(shell.calls().size(), 1u);
}

}  // namespace
}  // namespace harnwick
