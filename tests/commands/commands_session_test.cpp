// Starting, ending and following a session from the main page.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "tests/commands/commands_fixture.h"

namespace harnwick {
namespace {

using nlohmann::json;

// Adds two helpers: one forgets a session between cases, and one counts rows directly in the store
// file.
class SessionCommandsTest : public CommandsTest {
protected:
    // Forgets the running session without the end's gates, so the next case
    // can start again.
    void drop_session() {
        auto state = shared->lock();
        // Only the in-memory session is cleared. Its row keeps ended_at NULL, which the row counts
        // below rely on.
        state->session.reset();
    }

    // The count comes straight from the database through RawDb, under the state lock.
    std::optional<std::int64_t> count_rows(const std::string& sql) {
        auto state = shared->lock();
        return testing::RawDb(state->db.handle()).query_int(sql);
    }
};

TEST_F(SessionCommandsTest, StartCleansTheTaskStepsAndAllowList) {
    // The task is trimmed and inner whitespace runs become one space. Blank steps are dropped and
    // at most five are kept in order, so "print" is lost. allow_only entries are trimmed,
    // lower-cased and deduplicated, and empty ones dropped. Entries ending in ".exe", including
    // ".exe" itself, go to apps; the rest, such as "exe", go to sites.
    const json reply = ok("start_session", R"({
        "task": "  Write \t the   report\n",
        "locked": false,
        "options": {
            "steps": [" ", "\t", "outline", "first  draft", "figures", "", "edit", "send", "print"],
            "allow_only": [" Code.EXE ", "code.exe", "Docs.Example.com", "", ".exe", "exe",
                           "docs.example.com "]
        }})");
    const json& session = reply["session"];
    EXPECT_EQ(session["task"], "Write the report");
    EXPECT_EQ(session["steps"], json::parse(R"([
        {"text":"outline","done":false}, {"text":"first draft","done":false},
        {"text":"figures","done":false}, {"text":"edit","done":false},
        {"text":"send","done":false}])"));
    EXPECT_EQ(session["allow_only"],
              json::parse(R"({"apps":["code.exe",".exe"],"sites":["docs.example.com","exe"]})"));
    EXPECT_EQ(session["cycle"], nullptr);
    EXPECT_EQ(reply["status"], "on_task");

    // The row holds what the running session holds.
    auto state = shared->lock();
    testing::RawDb raw(state->db.handle());
    EXPECT_EQ(raw.query_text("SELECT task FROM sessions"), "Write the report");
    // The extra column's JSON holds the same steps the reply shows.
    EXPECT_EQ(json::parse(raw.query_text("SELECT extra FROM sessions").value_or("{}"))["steps"],
              session["steps"]);
}

TEST_F(SessionCommandsTest, MinutesAndCycleAreBoundedBeforeTheEngineSeesThem) {
    struct Case {
        std::string extra;  // members added to the arguments
        json ends_in;       // seconds from now, or null
        json cycle;
    };
    // Minutes from 1 to 1440 set an end of now plus minutes times 60, so 25 gives 1500 seconds; 0,
    // negative values, 1441 and null set no end. Work minutes are clamped to 1..180, break minutes
    // to 1..60 and rounds to 1..12. A cycle ends after its rounds minus the last break: 12 rounds
    // of 1+5 minutes gives (72-5)*60 = 4020 seconds. With rounds null there is no end, even when
    // minutes are given. The array form is read by position.
    const std::vector<Case> cases = {
        {R"("minutes":25)", 1500, nullptr},
        {R"("minutes":null)", nullptr, nullptr},
        {R"("minutes":0)", nullptr, nullptr},
        {R"("minutes":1441)", nullptr, nullptr},
        {R"("minutes":-5)", nullptr, nullptr},
        {R"("minutes":1440)", 86400, nullptr},
        {R"("options":{"cycle":{"work_mins":0,"break_mins":500,"rounds":0}})", 60,
         json::parse(R"({"work_mins":1,"break_mins":60,"rounds":1})")},
        {R"("options":{"cycle":{"work_mins":-10,"break_mins":5,"rounds":40}})", (12 * 6 - 5) * 60,
         json::parse(R"({"work_mins":1,"break_mins":5,"rounds":12})")},
        {R"("options":{"cycle":{"work_mins":25,"break_mins":5,"rounds":null}},"minutes":30)",
         nullptr, json::parse(R"({"work_mins":25,"break_mins":5,"rounds":null})")},
        {R"("options":{"cycle":[500,0,null]})", nullptr,
         json::parse(R"({"work_mins":180,"break_mins":1,"rounds":null})")},
    };
    for (const Case& c : cases) {
        const json reply = ok("start_session", R"({"task":"Plan","locked":true,)" + c.extra + "}");
        const json& session = reply["session"];
        const json expected_end = c.ends_in.is_null() ? json(nullptr)
                                                      : json(k_now + c.ends_in.get<std::int64_t>());
        EXPECT_EQ(session["ends_at"], expected_end) << c.extra;
        // A lock needs an end.
        EXPECT_EQ(session["locked"], !c.ends_in.is_null()) << c.extra;
        EXPECT_EQ(session["cycle"], c.cycle) << c.extra;
        // The session is dropped between cases; otherwise the next start would be refused as
        // already running.
        drop_session();
    }
}

TEST_F(SessionCommandsTest, StartRefusals) {
    shell.clear_events();
    // A task that is only whitespace is refused before any row is written or any event sent.
    EXPECT_EQ(error("start_session", R"({"task":" \t\n ","locked":false})"),
              "Name your task to start.");
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_TRUE(shell.events().empty());

    run_session(k_now + 1200);
    EXPECT_EQ(error("start_session", R"({"task":"Other","locked":false})"),
              "A session is already running.");
    drop_session();
    run_session(k_now + 1200, true);
    // A locked running session is refused with its end time on a 12-hour clock.
    EXPECT_EQ(error("start_session", R"({"task":"Other","locked":false})"),
              fmt::format("A locked session is running until {}.", clock_12h(k_now + 1200)));
    // Only the two run_session inserts exist; the refused starts wrote nothing.
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM sessions"), 2);
    drop_session();

    {
        auto state = shared->lock();
        // Dropping the table makes the insert fail. The start then reports the save error and
        // leaves no session in memory and no event.
        testing::RawDb(state->db.handle()).exec("DROP TABLE sessions");
    }
    EXPECT_TRUE(error("start_session", R"({"task":"Other","locked":false})")
                    .starts_with("Couldn't save the session: "));
    auto state = shared->lock();
    EXPECT_FALSE(state->session);
    state.unlock();
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(SessionCommandsTest, TheFirstSessionMovesTheGuideOnAndShowsItsBanner) {
    {
        auto state = shared->lock();
        state->settings.guide = Guide::task;
    }
    // With the guide at its task step, the first start moves it to nudge, stores that, marks the
    // guide banner as shown and sends one nudge:show of kind guide_nudge.
    const json reply = ok("start_session", R"({"task":"Plan","locked":false})");
    EXPECT_EQ(reply["guide"], "nudge");
    EXPECT_EQ(stored_settings().guide, Guide::nudge);
    {
        auto state = shared->lock();
        EXPECT_TRUE(state->guide_banner_shown);
    }
    const auto shown = shell.events_to("nudge");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "nudge:show");
    EXPECT_EQ(json::parse(shown[0].payload)["banner"]["kind"], "guide_nudge");

    // Without the guide at its task step nothing is shown.
    drop_session();
    shell.clear_events();
    ok("start_session", R"({"task":"Plan","locked":false})");
    EXPECT_TRUE(shell.events_to("nudge").empty());
}

TEST_F(SessionCommandsTest, EndIsGatedByTheLockAndTheSentence) {
    const std::string phrase = "I'm choosing to stop focusing on Write the report";
    const std::string locked_text =
        fmt::format("This session is locked until {}.", clock_12h(k_now + 1200));
    struct Case {
        std::optional<std::int64_t> ends_at;
        bool locked;
        std::string args;
        std::string refusal;  // empty: the session ends
    };
    // A locked session before its end is refused whatever the sentence says. An unlocked session
    // with an end needs the sentence: without it the reply is "CONFIRM", and a wrong one gets the
    // mismatch text. The match tolerates case, a curly apostrophe, a doubled space and a trailing
    // period. A locked session whose end equals now ends freely.
    const std::vector<Case> cases = {
        {k_now + 1200, true, R"({"confirm":")" + phrase + "\"}", locked_text},
        {k_now + 1200, true, "{}", locked_text},
        {k_now + 1200, false, "{}", "CONFIRM"},
        {k_now + 1200, false, R"({"confirm":null})", "CONFIRM"},
        {k_now + 1200, false, R"({"confirm":"I give up"})",
         "That doesn't quite match. Type the sentence exactly."},
        {k_now + 1200, false,
         R"({"confirm":"i’m choosing to  stop focusing on write the report."})", ""},
        // Its time is up: the lock is over and no sentence is needed.
        {k_now, true, "{}", ""},
        // An open session without steps ends freely.
        {std::nullopt, false, "{}", ""},
    };
    for (const Case& c : cases) {
        run_session(c.ends_at, c.locked);
        shell.clear_events();
        if (!c.refusal.empty()) {
            EXPECT_EQ(error("end_session", c.args), c.refusal) << c.args;
            EXPECT_TRUE(shell.events().empty());
            drop_session();
            continue;
        }
        const json reply = ok("end_session", c.args);
        EXPECT_EQ(reply["session"], nullptr) << c.args;
        EXPECT_EQ(reply["wrap_secs"], 0) << c.args;
        // A successful end publishes once and hides both the nudge window and the block window.
        EXPECT_EQ(published(), 1u);
        EXPECT_EQ(shell.events_to("nudge").front().name, "nudge:hide");
        EXPECT_EQ(shell.events_to("block").front().name, "block:hide");
    }
    // The five refused cases were only dropped, so their rows stay unended. The three that ended
    // set ended_at.
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM sessions WHERE ended_at IS NULL"), 5);

    // With no session the end still clears the guide and hides the surfaces.
    {
        auto state = shared->lock();
        state->settings.guide = Guide::break_;
        state->wrap_secs = 300;
    }
    shell.clear_events();
    // With no session running, the end still clears the guide (break_ becomes null), hides the
    // block window and reports the stored wrap_secs of 300.
    const json reply = ok("end_session");
    EXPECT_EQ(reply["guide"], nullptr);
    EXPECT_EQ(reply["wrap_secs"], 300);
    EXPECT_EQ(shell.events_to("block").front().name, "block:hide");
}

TEST_F(SessionCommandsTest, ToggleStepFlipsAndStoresTheStep) {
    // With no session running, toggling is refused. With two steps, index 2 and the largest uint64
    // value are both out of range.
    EXPECT_EQ(error("toggle_step", R"({"index":0})"), "No session is running.");
    run_session(std::nullopt, false, {{"outline", false}, {"draft", false}});
    EXPECT_EQ(error("toggle_step", R"({"index":2})"), "That step is gone.");
    EXPECT_EQ(error("toggle_step", R"({"index":18446744073709551615})"), "That step is gone.");

    const auto stored_steps = [&] {
        auto state = shared->lock();
        const auto text =
            testing::RawDb(state->db.handle()).query_text("SELECT extra FROM sessions");
        return json::parse(text.value_or("{}"))["steps"];
    };
    // Each toggle flips the step's done flag and rewrites the steps in the row's extra column. Two
    // toggles bring the step back to false.
    json reply = ok("toggle_step", R"({"index":1})");
    EXPECT_EQ(reply["session"]["steps"][1]["done"], true);
    EXPECT_EQ(reply["session"]["steps"][0]["done"], false);
    EXPECT_EQ(stored_steps(), reply["session"]["steps"]);
    reply = ok("toggle_step", R"({"index":1})");
    EXPECT_EQ(reply["session"]["steps"][1]["done"], false);
    EXPECT_EQ(stored_steps(), reply["session"]["steps"]);
}

TEST_F(SessionCommandsTest, TaskBoxAndTheReadOnlyCommands) {
    {
        auto state = shared->lock();
        state->recent_apps = {"code.exe", "firefox.exe"};
    }
    // With no sessions rows, last_task is null and recent_tasks is empty. recent_apps comes from
    // the in-memory state.
    EXPECT_EQ(ok("get_task_box"), json::parse(R"({"last_task":null,"recent_tasks":[],
                              "recent_apps":["code.exe","firefox.exe"]})"));
    run_session(std::nullopt, false, {}, "Plan the week");
    drop_session();
    run_session(std::nullopt, false, {}, "Write the report");
    // Recent tasks come from the sessions rows, newest first, and last_task is the newest one.
    EXPECT_EQ(ok("get_task_box"), json::parse(R"({"last_task":"Write the report",
                              "recent_tasks":["Write the report","Plan the week"],
                              "recent_apps":["code.exe","firefox.exe"]})"));

    // These read-only commands send no events; the snapshot carries the fixture's clock time.
    shell.clear_events();
    const json snapshot = ok("get_snapshot");
    EXPECT_EQ(snapshot["session"]["task"], "Write the report");
    EXPECT_EQ(snapshot["now"], k_now);
    const json stats = ok("get_stats");
    EXPECT_EQ(stats["week"].size(), 7u);
    // goal_secs is 90 minutes in seconds, taken from the fixture's settings, and the week holds
    // seven entries.
    EXPECT_EQ(stats["goal_secs"], 90 * 60);
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(SessionCommandsTest, TaskBoxSendsBytesThatAreNotUtf8AsReplacementsAndSaysSoOnce) {
    {
        auto state = shared->lock();
        state->recent_apps = {"caf\xE9.exe", "code.exe"};
    }
    ::testing::internal::CaptureStderr();
    // The byte 0xE9 alone is not valid UTF-8, so it is sent as U+FFFD. One stderr line names the
    // field, not one line per bad byte.
    const json box = ok("get_task_box");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "harnwick: task box: recent_apps: text is not valid UTF-8\n");
    EXPECT_EQ(box["recent_apps"], json::parse(R"(["caf\ufffd.exe","code.exe"])"));
}

}  // namespace
}  // namespace harnwick
