// The dispatcher: which names it handles, how it reads arguments, and which
// commands publish the state.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "tests/commands/commands_fixture.h"

namespace harnwick {
namespace {

using DispatchTest = CommandsTest;

// One row per table entry, holding the name followed by its argument names. A single comparison
// then checks the command count, the command order and each command's argument order.
TEST_F(DispatchTest, TheTableHoldsTheTwentyThreeCommandsWithTheirArgumentsInReadingOrder) {
    std::vector<std::string> rows;
    for (const CommandEntry& entry : command_table()) {
        std::string row(entry.name);
        for (std::string_view argument : entry.arguments) row += " " + std::string(argument);
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "get_snapshot",
                        "start_session task minutes locked options",
                        "end_session confirm",
                        "toggle_step index",
                        "get_stats",
                        "get_task_box",
                        "set_shortcut shortcut",
                        "install_update",
                        "get_settings",
                        "save_settings settings confirm",
                        "nudge_back",
                        "nudge_for_task",
                        "block_back",
                        "guide_advance",
                        "dismiss_wrap",
                        "save_schedule schedule",
                        "get_pairing",
                        "get_autostart",
                        "set_autostart enabled",
                        "finish_onboarding categories autostart",
                        "resize_main width height",
                        "hide_main",
                        "quit_app",
                    }));
}

// Lookup is exact: a change of case, a space at either end, an extra suffix, a dash or an empty
// name all leave the call unhandled. An unhandled call gets no reply and sends no event.
TEST_F(DispatchTest, NamesMatchByteForByte) {
    for (const char* name : {"Get_snapshot", "get_snapshot ", " get_snapshot", "get_snapshots", "",
                             "get-snapshot", "GET_SNAPSHOT"}) {
        EXPECT_FALSE(call(name).has_value()) << name;
    }
    EXPECT_TRUE(call("get_snapshot").has_value());
    // The unknown-command text quotes the name exactly as it was given.
    EXPECT_EQ(unknown_command_text("get_snapshots"), "Unknown command \"get_snapshots\"");
    EXPECT_TRUE(shell.events().empty());
}

// Each case gives the command, its argument text, the argument that is blamed and the reason. When
// the whole object is refused, the blamed argument is null and the message names only the command.
TEST_F(DispatchTest, AnArgumentThatCannotBeReadFailsTheCallBeforeTheBodyRuns) {
    struct Case {
        const char* name;
        std::string args;
        const char* argument;  // none: the object as a whole
        std::string reason;
    };
    // Integers must fit the full int64 range, or the uint64 range for unsigned arguments. So 25.5,
    // the string "25" and 2^63 all fail for minutes, and -1 and 1.0 fail for index.
    const std::string i64 = "expected an integer from -9223372036854775808 to 9223372036854775807";
    const std::string u64 = "expected an integer from 0 to 18446744073709551615";
    // 200 opening brackets followed by 200 closing ones nest far past the reader's limit of 128
    // levels.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::vector<Case> cases = {
        {"start_session", R"({"minutes":25,"locked":false})", "task", "missing"},
        {"start_session", R"({"task":null,"locked":false})", "task",
         "expected a string, found null"},
        {"start_session", R"({"task":5,"locked":false})", "task",
         "expected a string, found an integer"},
        {"start_session", R"({"task":"a","task":"b","locked":false})", "task", "given twice"},
        {"start_session", R"({"task":"a","minutes":25.5,"locked":false})", "minutes", i64},
        {"start_session", R"({"task":"a","minutes":"25","locked":false})", "minutes", i64},
        {"start_session", R"({"task":"a","minutes":9223372036854775808,"locked":false})", "minutes",
         i64},
        {"start_session", R"({"task":"a","locked":"true"})", "locked",
         "expected true or false, found a string"},
        {"start_session", R"({"task":"a"})", "locked", "missing"},
        {"start_session", R"({"task":"a","locked":false,"options":{"steps":["x",1]}})", "options",
         "steps[1]: expected a string, found an integer"},
        {"start_session", R"({"task":"a","locked":false,"options":{"cycle":{"work_mins":25}}})",
         "options", "cycle.break_mins: missing"},
        {"start_session", R"({"task":"a","locked":false,"options":"steps"})", "options",
         "expected an object or an array, found a string"},
        {"end_session", R"({"confirm":7})", "confirm", "expected a string, found an integer"},
        {"toggle_step", R"({"index":-1})", "index", u64},
        {"toggle_step", R"({"index":1.0})", "index", u64},
        {"toggle_step", R"({})", "index", "missing"},
        {"set_shortcut", R"({"shortcut":["Ctrl","K"]})", "shortcut",
         "expected a string, found an array"},
        {"save_settings", R"({"settings":null})", "settings",
         "expected an object or an array, found null"},
        {"save_settings", R"({"settings":{"nudge_after_secs":"30"}})", "settings",
         "nudge_after_secs: " + i64},
        {"save_settings", R"({"settings":{"guide":"task","guide":null}})", "settings",
         "guide: given twice"},
        {"save_settings", R"({"settings":{},"confirm":false})", "confirm",
         "expected a string, found a boolean"},
        {"save_schedule", R"({"schedule":{"days":[300]}})", "schedule",
         "days[0]: expected an integer from 0 to 255"},
        {"set_autostart", R"({"enabled":1})", "enabled",
         "expected true or false, found an integer"},
        {"finish_onboarding", R"({"categories":"social","autostart":true})", "categories",
         "expected an array, found a string"},
        {"finish_onboarding", R"({"categories":["social"],"autostart":null})", "autostart",
         "expected true or false, found null"},
        {"resize_main", R"({"width":"500","height":300})", "width",
         "expected a number, found a string"},
        {"resize_main", R"({"width":500})", "height", "missing"},
        // Too large for a double: no size is meant, whatever the other member says.
        {"resize_main", R"({"width":420.5,"height":1e400})", "height",
         "a number too large for a double"},
        // The object as a whole: one JSON object, read by the records' strict reader.
        {"get_snapshot", "[]", nullptr, "expected an object, found an array"},
        {"get_snapshot", "null", nullptr, "expected an object, found null"},
        {"quit_app", R"({"a":)" + deep + "}", nullptr, "nested deeper than 128 levels"},
        // A NUL would end the text for the JSON parser, and what follows it go unread.
        {"get_snapshot", std::string("{}\0junk", 7), nullptr,
         "parse error at line 1, column 3: a NUL byte, which JSON text never holds"},
        {"set_shortcut", std::string(R"({"shortcut":"Ctrl+Alt+K"})") + '\0' + R"({"shortcut":"x"})",
         nullptr, "parse error at line 1, column 26: a NUL byte, which JSON text never holds"},
    };
    // The expected text puts the argument and command names in quotes before the reason, so a case
    // checks the blamed argument as well as the reason.
    for (const Case& c : cases) {
        const std::string expected =
            c.argument ? fmt::format("Invalid argument \"{}\" for command \"{}\": {}", c.argument,
                                     c.name, c.reason)
                       : fmt::format("Invalid arguments for command \"{}\": {}", c.name, c.reason);
        EXPECT_EQ(error(c.name, c.args), expected) << c.name << " " << c.args;
    }
    // Text the reader refuses never reaches a body, whatever the command.
    for (const std::string& args :
         {std::string("{\"task\":\"\xff\",\"locked\":false}"),
          std::string(R"({"task":"a","locked":false)"), std::string("\xEF\xBB\xBF{}"),
          std::string("{} {}"), std::string()}) {
        // Invalid UTF-8, a truncated object, a leading byte-order mark, two values in a row and
        // empty text are all refused as whole-object errors.
        EXPECT_TRUE(error("start_session", args)
                        .starts_with(R"(Invalid arguments for command "start_session": )"))
            << args;
    }
    // Nothing ran: no session, no window touched, nothing stored, no exit.
    auto state = shared->lock();
    // After every refusal, there is no session in memory and no sessions row. This shows that
    // arguments are read before any command body runs.
    EXPECT_FALSE(state->session);
    EXPECT_EQ(testing::RawDb(state->db.handle()).query_int("SELECT COUNT(*) FROM sessions"), 0);
    // The state lock is released before the shell is inspected, so these reads are not done while
    // holding it.
    state.unlock();
    EXPECT_TRUE(shell.events().empty());
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_FALSE(shell.exit_code());
}

TEST_F(DispatchTest, MembersACommandDoesNotKnowAreIgnored) {
    // Unknown members are skipped, including nested ones and ones given twice. A null minutes or
    // options counts as absent, so the session has no end.
    const auto reply = ok("start_session",
                          R"({"task":"Write","locked":false,"minutes":null,"options":null,)"
                          R"("extra":[1,{"deep":[[[]]]}],"extra":"twice","window":"main"})");
    EXPECT_EQ(reply["session"]["task"], "Write");
    EXPECT_EQ(reply["session"]["ends_at"], nullptr);
    // get_snapshot also ignores members it does not know, and reports the session started just
    // above.
    EXPECT_EQ(ok("get_snapshot", R"({"anything":[1e300,-0.5]})")["session"]["task"], "Write");
}

// Each case says whether the command must send exactly one "state" event. The order matters: later
// commands rely on the session, steps and banners left by earlier ones.
TEST_F(DispatchTest, ExactlyTheMarkedCommandsPublishAndOnlyAfterTheLock) {
    struct Case {
        const char* name;
        const char* args;
        bool publishes;
    };
    // In this order every command succeeds (install_update refuses, as no
    // update can be held); the shell fails the test if any of them touches
    // it while holding the state lock.
    const std::vector<Case> cases = {
        {"get_snapshot", "{}", false},
        {"start_session", R"({"task":"Write","locked":false,"options":{"steps":["draft"]}})", true},
        {"toggle_step", R"({"index":0})", true},
        {"get_stats", "{}", false},
        {"get_task_box", "{}", false},
        {"set_shortcut", R"({"shortcut":"Ctrl+Alt+K"})", true},
        {"install_update", "{}", false},
        {"get_settings", "{}", false},
        {"save_settings", R"({"settings":{"daily_goal_mins":120}})", false},
        {"nudge_back", "{}", true},
        {"nudge_for_task", "{}", true},
        {"block_back", "{}", true},
        {"guide_advance", "{}", true},
        {"dismiss_wrap", "{}", true},
        {"save_schedule", R"({"schedule":{"enabled":true}})", true},
        {"get_pairing", "{}", false},
        {"get_autostart", "{}", false},
        {"set_autostart", R"({"enabled":true})", false},
        {"end_session", "{}", true},
        {"finish_onboarding", R"({"categories":["news"],"autostart":false})", true},
        {"resize_main", R"({"width":500,"height":300})", false},
        {"hide_main", "{}", false},
        {"quit_app", "{}", false},
    };
    // This ties the case list to the table, so a newly added command cannot go unchecked.
    ASSERT_EQ(cases.size(), command_table().size());
    for (const Case& c : cases) {
        // Events are cleared before each call, so published() counts only what this call sent.
        shell.clear_events();
        const auto reply = call(c.name, c.args);
        ASSERT_TRUE(reply) << c.name;
        // install_update is handled and replies, but its reply carries ok false.
        EXPECT_EQ(reply->ok, std::string_view(c.name) != "install_update")
            << c.name << ": " << reply->json;
        EXPECT_EQ(published(), c.publishes ? 1u : 0u) << c.name;
    }
    // quit_app runs last and is expected to leave an exit code of 0.
    EXPECT_EQ(shell.exit_code(), 0);
}

// An App that setup has not yet given its state must still answer each command exactly once, with
// a failure. None may stay silent or reply twice.
TEST_F(DispatchTest, EveryCommandAnswersBeforeSetupHandsOverTheState) {
    testing::MemoryShell bare;
    App early{bare, platform};
    for (const CommandEntry& entry : command_table()) {
        int replies = 0;
        CommandReply last;
        // invoke_handler returns true whenever the name is in the table, even though the reply is
        // a failure.
        EXPECT_TRUE(invoke_handler(early, entry.name, "{}", [&](CommandReply reply) {
            ++replies;
            last = std::move(reply);
        }));
        EXPECT_EQ(replies, 1) << entry.name;
        EXPECT_FALSE(last.ok) << entry.name;
    }
}

}  // namespace
}  // namespace harnwick
