// Settings, schedule, onboarding, pairing and autostart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/records/json_record.h"
#include "tests/commands/commands_fixture.h"

namespace harnwick {
namespace {

using nlohmann::json;

// Each helper takes the shared lock only for its own statement, so tests can call them back to
// back without holding the lock across a command.
class SettingsCommandsTest : public CommandsTest {
protected:
    // What the user has: three categories, two entries, blocked apps closed,
    // media not counted as activity.
    Settings base() {
        // onboarded is set so that the saved-and-compared settings already match what
        // save_settings keeps from the held state.
        Settings s = default_settings();
        s.blocks = {{"social", "entertainment", "games"}, {"Notes.exe", "reddit.com"}};
        s.blocked_app_action = BlockedAppAction::close;
        s.count_media_active = false;
        s.onboarded = true;
        return s;
    }

    // Writes both the in-memory settings and the stored copy, so a later check of current() and
    // stored_settings() against the same value shows that a refused save touched neither.
    void have(const Settings& settings) {
        auto state = shared->lock();
        state->settings = settings;
        persist_settings(state->db, settings);
    }

    // Returns a copy, so the lock is released before the caller compares it.
    Settings current() {
        auto state = shared->lock();
        return state->settings;
    }

    // value() is taken directly, so a settings value that cannot be written ends the test instead
    // of sending an empty record.
    static std::string settings_json(const Settings& settings) {
        return write_record(settings).value();
    }
};

// Each case starts from base(), applies one change and sends the result to save_settings without a
// confirm sentence. The cases show which edits count as loosening. Dropping or renaming a block
// entry does, and so does moving either timing by a single second in either direction, switching
// close to minimize, or counting media. Adding blocks, reordering categories, or changing only the
// case or the blanks around an entry does not, and neither does the goal, the schedule or the
// three page-owned fields.
TEST_F(SettingsCommandsTest, WhatLoosensTheBlocks) {
    struct Case {
        const char* what;
        void (*change)(Settings&);
        bool loosens;
    };
    const std::vector<Case> cases = {
        {"a category added", [](Settings& s) { s.blocks.categories.push_back("news"); }, false},
        {"a category dropped", [](Settings& s) { s.blocks.categories.pop_back(); }, true},
        {"categories reordered",
         [](Settings& s) { std::swap(s.blocks.categories[0], s.blocks.categories[2]); }, false},
        {"an entry added", [](Settings& s) { s.blocks.custom.push_back("news.example"); }, false},
        {"an entry's case changed", [](Settings& s) { s.blocks.custom[0] = "NOTES.EXE"; }, false},
        {"blanks around an entry", [](Settings& s) { s.blocks.custom[1] = " reddit.com\t"; },
         false},
        {"an entry dropped", [](Settings& s) { s.blocks.custom.pop_back(); }, true},
        {"an entry renamed", [](Settings& s) { s.blocks.custom[1] = "reddit.co"; }, true},
        {"nudge one second later", [](Settings& s) { s.nudge_after_secs += 1; }, true},
        {"nudge one second sooner", [](Settings& s) { s.nudge_after_secs -= 1; }, true},
        {"idle one second later", [](Settings& s) { s.idle_after_secs += 1; }, true},
        {"idle one second sooner", [](Settings& s) { s.idle_after_secs -= 1; }, true},
        {"close to minimize",
         [](Settings& s) { s.blocked_app_action = BlockedAppAction::minimize; }, true},
        {"media counted", [](Settings& s) { s.count_media_active = true; }, true},
        {"a new goal and schedule",
         [](Settings& s) {
             s.daily_goal_mins = 30;
             s.schedule.enabled = true;
         },
         false},
        {"shortcut, onboarded and guide",
         [](Settings& s) {
             s.shortcut = "Ctrl+Alt+Q";
             s.onboarded = false;
             s.guide = Guide::break_;
         },
         false},
    };
    // A timed session with time left needs the sentence for a loosening change.
    run_session(k_now + 1200);
    // The session started above lasts for every case, and only the settings are reset each time.
    for (const Case& c : cases) {
        // A non-loosening case saves its change, so the next case would otherwise start from the
        // previous case's result.
        have(base());
        Settings wanted = base();
        c.change(wanted);
        const std::string args = R"({"settings":)" + settings_json(wanted) + "}";
        if (c.loosens) {
            // A refusal replies with the error text "CONFIRM" and leaves both copies at base().
            EXPECT_EQ(error("save_settings", args), "CONFIRM") << c.what;
            EXPECT_EQ(current(), base()) << c.what;
            EXPECT_EQ(stored_settings(), base()) << c.what;
        } else {
            EXPECT_EQ(ok("save_settings", args), nullptr) << c.what;
            // The comparison is against the normalised form, which is why a changed case or
            // surrounding blanks in an entry still saves without a sentence.
            Settings expected = normalize_settings(wanted);
            // Never taken from the page.
            expected.shortcut = "Ctrl+Alt+L";
            expected.onboarded = true;
            expected.guide.reset();
            EXPECT_EQ(current(), expected) << c.what;
            EXPECT_EQ(stored_settings(), expected) << c.what;
        }
    }
}

// The same removal is tried under a locked session, an unlocked session with time left, and no
// session at all. Only the first refuses it outright, and only the second needs the sentence.
TEST_F(SettingsCommandsTest, TheGatesOfALooseningChange) {
    Settings fewer = base();
    fewer.blocks.categories = {"social"};
    const std::string phrase = "I'm choosing to stop focusing on Write the report";
    const std::string drop = R"({"settings":)" + settings_json(fewer) + "}";
    const std::string drop_confirmed =
        R"({"settings":)" + settings_json(fewer) + R"(,"confirm":")" + phrase + "\"}";
    Settings more = base();
    more.blocks.categories.push_back("news");
    const std::string add = R"({"settings":)" + settings_json(more) + "}";
    const std::string locked_text =
        "Blocks are locked until this session ends. You can add blocks, not remove them.";

    // A locked session before its end: adding is saved, removing never is.
    run_session(k_now + 1200, true);
    have(base());
    // Even with the exact sentence, a locked session refuses any removal and the held settings
    // stay at base().
    EXPECT_EQ(error("save_settings", drop_confirmed), locked_text);
    EXPECT_EQ(current(), base());
    EXPECT_EQ(ok("save_settings", add), nullptr);
    EXPECT_EQ(current().blocks.categories, more.blocks.categories);

    // Unlocked with time left: the sentence is needed, and passes.
    {
        auto state = shared->lock();
        // Clearing the flag in place keeps the same session with its time left, so only the lock
        // differs from the step above.
        state->session->locked = false;
    }
    // The add above was saved, so the blocks are put back to base() before the removal is tried
    // again.
    have(base());
    EXPECT_EQ(error("save_settings",
                    R"({"settings":)" + settings_json(fewer) + R"(,"confirm":"no"})"),
              "That doesn't quite match. Type the sentence exactly.");
    EXPECT_EQ(ok("save_settings", drop_confirmed), nullptr);
    EXPECT_EQ(current().blocks.categories, fewer.blocks.categories);

    // No session: nothing to confirm.
    {
        auto state = shared->lock();
        state->session.reset();
    }
    have(base());
    // The event list is emptied so that the check below sees only what this save produced.
    shell.clear_events();
    EXPECT_EQ(ok("save_settings", drop), nullptr);
    EXPECT_EQ(stored_settings().blocks.categories, fewer.blocks.categories);
    // The settings change is not published.
    EXPECT_TRUE(shell.events().empty());
}

// get_settings answers with three members. They are the held settings, the category catalog in a
// fixed order with a non-empty label for each, and a locked flag that follows the session's lock.
TEST_F(SettingsCommandsTest, GetSettingsShowsTheCatalogAndTheLock) {
    have(base());
    json view = ok("get_settings");
    // Both sides are parsed, so key order and spacing in the reply do not matter.
    EXPECT_EQ(view["settings"], json::parse(settings_json(base())));
    std::vector<std::string> ids;
    for (const json& c : view["categories"]) {
        ids.push_back(c["id"]);
        EXPECT_FALSE(c["label"].get<std::string>().empty());
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"social", "entertainment", "games", "news", "shopping"}));
    EXPECT_EQ(view["locked"], false);
    run_session(k_now + 1200, true);
    EXPECT_EQ(ok("get_settings")["locked"], true);
}

// The reply and the store both hold the normalised schedule. For example, days [6,0,9,0] become
// [0,6]: they are sorted, the duplicate is dropped and 9 is left out. start_minute 2000 is clamped
// to 1439, and a length of 0 is raised to 1.
TEST_F(SettingsCommandsTest, SaveScheduleNormalisesStoresAndReplies) {
    shell.clear_events();
    const json reply = ok("save_schedule", R"({"schedule":{"enabled":true,"days":[6,0,9,0],
                                                           "start_minute":2000,"length_mins":0}})");
    EXPECT_EQ(reply, json::parse(R"({"enabled":true,"days":[0,6],"start_minute":1439,
                                     "length_mins":1})"));
    EXPECT_EQ(stored_settings().schedule, (Schedule{true, {0, 6}, 1439, 1}));
    // A successful save publishes state exactly once.
    EXPECT_EQ(published(), 1u);
    // The array form of the record.
    EXPECT_EQ(ok("save_schedule", R"({"schedule":[false,[2],600,25]})"),
              json::parse(R"({"enabled":false,"days":[2],"start_minute":600,"length_mins":25})"));
}

// Requested categories are filtered against the catalog. Unknown ids such as "nope" and
// differently cased ones such as "Social" are dropped, while order and repeats are kept. Custom
// entries are not touched, and the guide starts at task.
TEST_F(SettingsCommandsTest, FinishOnboardingKeepsKnownCategoriesInOrder) {
    {
        auto state = shared->lock();
        state->settings.onboarded = false;
        state->settings.blocks.custom = {"notes.exe"};
    }
    json reply = ok("finish_onboarding",
                    R"({"categories":["news","nope","social","news","Social"],"autostart":false})");
    EXPECT_EQ(reply["onboarded"], true);
    EXPECT_EQ(reply["guide"], "task");
    const Settings stored = stored_settings();
    EXPECT_EQ(stored.blocks.categories, (std::vector<std::string>{"news", "social", "news"}));
    EXPECT_EQ(stored.blocks.custom, std::vector<std::string>{"notes.exe"});
    EXPECT_TRUE(stored.onboarded);
    EXPECT_EQ(stored.guide, Guide::task);
    // With autostart false, enable_autostart is never called.
    EXPECT_EQ(shell.count_calls("enable_autostart"), 0u);

    // An empty list clears the categories, and autostart true turns startup on through the shell.
    ok("finish_onboarding", R"({"categories":[],"autostart":true})");
    EXPECT_TRUE(stored_settings().blocks.categories.empty());
    EXPECT_TRUE(shell.autostart_enabled());

    // An autostart failure is not the user's problem here.
    shell.set_autostart_enabled(false);
    shell.fail("enable_autostart");
    EXPECT_EQ(ok("finish_onboarding", R"({"categories":["games"],"autostart":true})")["onboarded"],
              true);
    EXPECT_FALSE(shell.autostart_enabled());
}

TEST_F(SettingsCommandsTest, PairingAndAutostart) {
    // The port is null until bridge_port is set in the shared state.
    EXPECT_EQ(ok("get_pairing"),
              json::parse(R"({"code":"0123456789abcdef0123456789abcdef","port":null})"));
    {
        auto state = shared->lock();
        state->bridge_port = 47616;
    }
    EXPECT_EQ(ok("get_pairing")["port"], 47616);

    // get_autostart and set_autostart both reply with a bare boolean.
    EXPECT_EQ(ok("get_autostart"), false);
    EXPECT_EQ(ok("set_autostart", R"({"enabled":true})"), true);
    EXPECT_EQ(ok("get_autostart"), true);
    // The state the service reports; the asked-for one when it cannot tell.
    shell.fail("is_autostart_enabled");
    // While the query fails, get_autostart answers false even though startup was turned on just
    // before.
    EXPECT_EQ(ok("get_autostart"), false);
    // set_autostart still applies the change when the query fails, and replies with the value that
    // was asked for.
    EXPECT_EQ(ok("set_autostart", R"({"enabled":false})"), false);
    EXPECT_FALSE(shell.autostart_enabled());
    shell.heal("is_autostart_enabled");
    shell.fail("enable_autostart");
    // A failed enable is reported as an error that names the failing call, and the state stays
    // off.
    EXPECT_EQ(error("set_autostart", R"({"enabled":true})"),
              "Couldn't change the startup setting: enable_autostart failed");
    EXPECT_EQ(ok("get_autostart"), false);
}

}  // namespace
}  // namespace harnwick
