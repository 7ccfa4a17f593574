// The nudge banner's and block overlay's buttons, the guide, the wrap-up, the
// main window, quitting and updating.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/rules/target.h"
#include "tests/commands/commands_fixture.h"

namespace harnwick {
namespace {

using nlohmann::json;

class SurfaceCommandsTest : public CommandsTest {
protected:
    // The poller saw the user drift to a chat window and put a banner up.
    void drifted(Banner banner = Banner::drift) {
        auto state = shared->lock();
        state->tracking.drift_window = 0x42;
        state->tracking.drift_since = k_now - 40;
        state->tracking.last_nudge_at = k_now - 10;
        state->tracking.nudge_count = 2;
        state->tracking.status = FocusStatus::drifting;
        state->tracking.shown_banner = ShownBanner{banner, 0, k_now + 10};
        state->nudge_context = classify_app(state->catalog, "discord.exe", "#general - Discord");
    }

    // Lists the fields that nudge_back and nudge_for_task reset after a drift.
    void expect_drift_cleared() {
        auto state = shared->lock();
        EXPECT_FALSE(state->tracking.drift_since);
        EXPECT_FALSE(state->tracking.last_nudge_at);
        EXPECT_EQ(state->tracking.nudge_count, 0u);
        EXPECT_EQ(state->tracking.status, FocusStatus::on_task);
        EXPECT_FALSE(state->nudge_context);
    }

    // Collects only the names of events sent to the nudge window, in the order they were sent.
    std::vector<std::string> nudge_events() const {
        std::vector<std::string> out;
        for (const auto& e : shell.events_to("nudge")) out.push_back(e.name);
        return out;
    }

    std::size_t marks() {
        auto state = shared->lock();
        return state->on_task_marks.size();
    }
};

// nudge_back minimizes the remembered drift window, hides the nudge banner, clears the drift and
// publishes state once.
TEST_F(SurfaceCommandsTest, BackToTaskMinimizesTheDriftWindow) {
    drifted();
    EXPECT_EQ(ok("nudge_back"), nullptr);
    EXPECT_EQ(platform.minimized(), std::vector<NativeWindow>{0x42});
    EXPECT_EQ(nudge_events(), std::vector<std::string>{"nudge:hide"});
    expect_drift_cleared();
    EXPECT_EQ(published(), 1u);

    // A break banner stays up; the remembered window goes down again.
    drifted(Banner::break_start);
    shell.clear_events();
    ok("nudge_back");
    // The second 0x42 comes from this call, and the first from the drift banner above.
    EXPECT_EQ(platform.minimized(), (std::vector<NativeWindow>{0x42, 0x42}));
    EXPECT_TRUE(nudge_events().empty());
    auto state = shared->lock();
    EXPECT_TRUE(state->tracking.shown_banner);
    EXPECT_EQ(state->tracking.drift_window, NativeWindow{0x42});
}

// nudge_for_task records a user decision that the drift target is on task for this session's task,
// and it adds one on-task mark. The task key is normalised, so "Write  the Report" is stored as
// "write the report".
TEST_F(SurfaceCommandsTest, ForMyTaskRemembersTheTargetOnce) {
    run_session(std::nullopt, false, {}, "Write  the Report");
    drifted();
    const std::size_t before = marks();
    EXPECT_EQ(ok("nudge_for_task"), nullptr);
    EXPECT_EQ(nudge_events(), std::vector<std::string>{"nudge:hide"});
    expect_drift_cleared();
    // Unlike nudge_back, this answer leaves the drift window alone.
    EXPECT_TRUE(platform.minimized().empty());
    EXPECT_EQ(marks(), before + 1);
    // Joins the columns of the decisions table. value_or("") makes the check read an empty string
    // when no row exists.
    const auto row = [&] {
        auto state = shared->lock();
        testing::RawDb raw(state->db.handle());
        return raw
            .query_text(
                "SELECT task_key || '|' || target_key || '|' || verdict || '|' || source || '|' "
                "|| updated_at FROM decisions")
            .value_or("");
    };
    EXPECT_EQ(row(), fmt::format("write the report|app:discord.exe|on_task|user|{}", k_now));

    // The same answer later rewrites the time and adds no second mark; a
    // second press for the same nudge finds nothing to store.
    drifted();
    clock.advance(60);
    ok("nudge_for_task");
    EXPECT_EQ(row(), fmt::format("write the report|app:discord.exe|on_task|user|{}", k_now + 60));
    EXPECT_EQ(marks(), before + 1);
    // No drifted() call here, so the context was already cleared by the previous press.
    clock.advance(60);
    ok("nudge_for_task");
    // The time stays at k_now + 60 although the clock is now at k_now + 120.
    EXPECT_EQ(row(), fmt::format("write the report|app:discord.exe|on_task|user|{}", k_now + 60));

    // After the session ended nothing is stored, but the drift is cleared.
    {
        auto state = shared->lock();
        state->session.reset();
        // The table is emptied so that an empty row proves this press wrote nothing.
        testing::RawDb(state->db.handle()).exec("DELETE FROM decisions");
    }
    drifted();
    shell.clear_events();
    ok("nudge_for_task");
    EXPECT_EQ(row(), "");
    EXPECT_EQ(nudge_events(), std::vector<std::string>{"nudge:hide"});
    expect_drift_cleared();
}

// block_back minimizes the blocked window, hides the overlay and brings the main window forward.
// It also clears block_window and block_shown.
TEST_F(SurfaceCommandsTest, BackFromABlockMinimizesItHidesTheOverlayAndShowsMain) {
    {
        auto state = shared->lock();
        state->tracking.block_window = 0x77;
        state->tracking.block_shown = true;
    }
    shell.set_visible("main", false);
    EXPECT_EQ(ok("block_back"), nullptr);
    EXPECT_EQ(platform.minimized(), std::vector<NativeWindow>{0x77});
    EXPECT_EQ(shell.events_to("block").front().name, "block:hide");
    EXPECT_TRUE(shell.window("main")->visible);
    {
        auto state = shared->lock();
        EXPECT_FALSE(state->tracking.block_window);
        EXPECT_FALSE(state->tracking.block_shown);
    }
    // Nothing to take down: only the main window and the state.
    shell.clear_events();
    shell.clear_calls();
    ok("block_back");
    // The size stays at 1, so the second call minimized nothing.
    EXPECT_EQ(platform.minimized().size(), 1u);
    EXPECT_TRUE(shell.events_to("block").empty());
    EXPECT_EQ(published(), 1u);
    EXPECT_EQ(shell.count_calls("focus main"), 1u);
}

// guide_advance leaves task and no guide as they are. It moves nudge to break, showing a
// guide_break banner and setting the break status, and it moves break to done, hiding the banner
// and returning to on-task. Every call publishes state once.
TEST_F(SurfaceCommandsTest, TheGuideWalksFromNudgeToBreakToDone) {
    struct Case {
        std::optional<Guide> from;
        std::optional<Guide> to;
        std::vector<std::string> banner;
        std::optional<FocusStatus> status;
    };
    const std::vector<Case> cases = {
        {Guide::task, Guide::task, {}, std::nullopt},
        {std::nullopt, std::nullopt, {}, std::nullopt},
        {Guide::nudge, Guide::break_, {"nudge:show"}, FocusStatus::break_},
        {Guide::break_, std::nullopt, {"nudge:hide"}, FocusStatus::on_task},
    };
    for (const Case& c : cases) {
        {
            auto state = shared->lock();
            state->settings.guide = c.from;
            // The status is cleared so that each case's expected status comes only from this
            // advance.
            state->tracking.status.reset();
        }
        shell.clear_events();
        EXPECT_EQ(ok("guide_advance"), nullptr);
        EXPECT_EQ(nudge_events(), c.banner);
        if (c.to == Guide::break_) {
            EXPECT_EQ(json::parse(shell.events_to("nudge")[0].payload)["banner"]["kind"],
                      "guide_break");
        }
        EXPECT_EQ(published(), 1u);
        auto state = shared->lock();
        EXPECT_EQ(state->settings.guide, c.to);
        EXPECT_EQ(state->tracking.status, c.status);
        EXPECT_EQ(state->guide_banner_shown, c.to == Guide::break_);
    }
    // The last case ends with no guide, and the stored settings match it.
    EXPECT_EQ(stored_settings().guide, std::nullopt);
}

// dismiss_wrap replies with a snapshot in which wrap_secs is null, and it publishes state once.
TEST_F(SurfaceCommandsTest, DismissingTheWrapUp) {
    {
        auto state = shared->lock();
        state->wrap_secs = 1500;
    }
    EXPECT_EQ(ok("get_snapshot")["wrap_secs"], 1500);
    EXPECT_EQ(ok("dismiss_wrap")["wrap_secs"], nullptr);
    EXPECT_EQ(published(), 1u);
}

// Width is clamped to 240..900 and height to 60..900 logical units. For example, width 100 becomes
// 240, height 1200 becomes 900 and height -3 becomes 60, while fractions pass through unchanged.
TEST_F(SurfaceCommandsTest, TheMainWindowsSizeIsClamped) {
    struct Case {
        const char* args;
        double width;
        double height;
    };
    const std::vector<Case> cases = {
        {R"({"width":100,"height":1200})", 240, 900},
        {R"({"width":500,"height":300})", 500, 300},
        {R"({"width":420.5,"height":-3})", 420.5, 60},
        {R"({"width":1e300,"height":60})", 900, 60},
        // A member too large for a double elsewhere leaves the sizes as they are.
        {R"({"width":420.5,"height":300.25,"zoom":1e400})", 420.5, 300.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ok("resize_main", c.args), nullptr);
        EXPECT_EQ(shell.window("main")->logical_width, c.width) << c.args;
        EXPECT_EQ(shell.window("main")->logical_height, c.height) << c.args;
    }
    EXPECT_EQ(ok("hide_main"), nullptr);
    EXPECT_FALSE(shell.window("main")->visible);
    // Without the window both still answer null.
    ASSERT_TRUE(shell.request_close("main"));
    EXPECT_EQ(ok("resize_main", R"({"width":500,"height":300})"), nullptr);
    EXPECT_EQ(ok("hide_main"), nullptr);
    // Neither resize_main nor hide_main publishes state, whether or not the window exists.
    EXPECT_EQ(published(), 0u);
}

// While a locked session is before its end, quitting is refused with the end time in 12-hour form.
// The same text is also sent to the main window as a toast. install_update is refused for as long
// as any session exists, even after the lock's end.
TEST_F(SurfaceCommandsTest, QuittingAndUpdating) {
    run_session(k_now + 1200, true);
    const std::string text = fmt::format("Quitting is off until {}.", clock_12h(k_now + 1200));
    EXPECT_EQ(error("quit_app"), text);
    EXPECT_EQ(shell.events_to("main"),
              (std::vector<testing::RecordedEvent>{{"main", "toast", json(text).dump()}}));
    EXPECT_FALSE(shell.exit_code());
    EXPECT_EQ(error("install_update"), "Finish your session first, then restart to update.");

    // At its end the lock is over.
    clock.set(k_now + 1200);
    EXPECT_EQ(error("install_update"), "Finish your session first, then restart to update.");
    EXPECT_EQ(ok("quit_app"), nullptr);
    // Once the clock reaches the session's end, quit_app succeeds and the shell records exit code
    // 0.
    EXPECT_EQ(shell.exit_code(), 0);
    {
        auto state = shared->lock();
        state->session.reset();
    }
    EXPECT_EQ(error("install_update"), "No update is ready.");
    // With no session and nothing ready, no restart is attempted.
    EXPECT_EQ(shell.restart_count(), 0);
}

}  // namespace
}  // namespace harnwick
