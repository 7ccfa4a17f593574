// The global shortcut: a press, and swapping the registered combination.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/shortcut_commands.h"
#include "tests/commands/commands_fixture.h"

namespace harnwick {
namespace {

// Meant only for texts that parse, since the result's value() is taken directly.
Shortcut parsed(std::string_view text) { return parse_shortcut_text(text).value(); }

// Turns the registered shortcuts back into text, in the order the shell lists them, so they can be
// compared with the cases' strings.
std::vector<std::string> texts(const std::vector<Shortcut>& shortcuts) {
    std::vector<std::string> out;
    for (const Shortcut& s : shortcuts) out.push_back(shortcut_text(s));
    return out;
}

using ShortcutCommandsTest = CommandsTest;

// A released event does nothing at all. A pressed event shows, unminimizes and focuses the main
// window in that order, then emits a shortcut event with a null payload.
TEST_F(ShortcutCommandsTest, APressBringsTheMainWindowAndTellsThePageOnce) {
    shell.set_visible("main", false);
    on_shortcut(app, parsed("Ctrl+Alt+L"), ShortcutState::released);
    EXPECT_TRUE(shell.events().empty());
    EXPECT_TRUE(shell.calls().empty());

    on_shortcut(app, parsed("Ctrl+Alt+L"), ShortcutState::pressed);
    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"show main", "unminimize main", "focus main",
                                                       "emit main shortcut null"}));
    EXPECT_EQ(shell.events(), (std::vector<testing::RecordedEvent>{{"main", "shortcut", "null"}}));
    EXPECT_TRUE(shell.window("main")->visible);

    // A page that cannot be told still gets its window forward.
    shell.fail("emit");
    on_shortcut(app, parsed("Ctrl+Alt+L"), ShortcutState::pressed);
    // The count of 2 covers the earlier press and this one, so focusing still happens when the
    // emit fails.
    EXPECT_EQ(shell.count_calls("focus main"), 2u);
}

// Each case runs set_shortcut once against a fresh shell where Ctrl+Alt+H is held by another app.
// The cases show that the wanted text is trimmed, that blank means no shortcut, and that text is
// parsed regardless of letter case but stored as typed. They also show that a stored text which
// never parsed does not block a new one, and that on failure the old registration and stored text
// stay.
TEST_F(ShortcutCommandsTest, SwappingTheRegisteredCombination) {
    struct Case {
        const char* what;
        std::string stored;                   // the settings' text before
        std::vector<std::string> registered;  // what the service holds before
        std::string wanted;                   // the command's argument
        std::string reply;                    // the stored text, or the error
        bool ok;
        std::vector<std::string> registered_after;
        std::string stored_after;
    };
    const std::string taken =
        "Ctrl+Alt+H is already used by another app. Try a different combination.";
    const std::vector<Case> cases = {
        {"a new one, blanks around it",
         "Ctrl+Alt+L",
         {"Ctrl+Alt+L"},
         "  Ctrl+Alt+K \t",
         "Ctrl+Alt+K",
         true,
         {"Ctrl+Alt+K"},
         "Ctrl+Alt+K"},
        {"none wanted", "Ctrl+Alt+L", {"Ctrl+Alt+L"}, "   ", "", true, {}, ""},
        {"the same one, still held",
         "Ctrl+Alt+L",
         {"Ctrl+Alt+L"},
         "Ctrl+Alt+L",
         "Ctrl+Alt+L",
         true,
         {"Ctrl+Alt+L"},
         "Ctrl+Alt+L"},
        {"the same one after setup failed to take it",
         "Ctrl+Alt+L",
         {},
         "ctrl+alt+l",
         "ctrl+alt+l",
         true,
         {"Ctrl+Alt+L"},
         "ctrl+alt+l"},
        {"the first one",
         "",
         {},
         "Shift+Super+F5",
         "Shift+Super+F5",
         true,
         {"Shift+Super+F5"},
         "Shift+Super+F5"},
        {"an old text that never parsed",
         "Ctrl+Nope",
         {},
         "Ctrl+Alt+J",
         "Ctrl+Alt+J",
         true,
         {"Ctrl+Alt+J"},
         "Ctrl+Alt+J"},
        {"no modifier",
         "Ctrl+Alt+L",
         {"Ctrl+Alt+L"},
         "K",
         "Add Ctrl, Alt, Shift or Win so the shortcut doesn't get in the way of typing.",
         false,
         {"Ctrl+Alt+L"},
         "Ctrl+Alt+L"},
        {"not a shortcut",
         "Ctrl+Alt+L",
         {"Ctrl+Alt+L"},
         " Ctrl+Banana ",
         "\"Ctrl+Banana\" isn't a shortcut Harnwick understands.",
         false,
         {"Ctrl+Alt+L"},
         "Ctrl+Alt+L"},
        {"held by another app",
         "Ctrl+Alt+L",
         {"Ctrl+Alt+L"},
         "Ctrl+Alt+H",
         taken,
         false,
         {"Ctrl+Alt+L"},
         "Ctrl+Alt+L"},
        {"held by another app, nothing to put back", "", {}, "Ctrl+Alt+H", taken, false, {}, ""},
    };
    for (const Case& c : cases) {
        // A new shell per case keeps one case's registrations out of the next. The shared state is
        // reused, though, so its shortcut is overwritten below.
        testing::MemoryShell fresh;
        fresh.add_configured_windows();
        fresh.hold_shortcut_elsewhere(parsed("Ctrl+Alt+H"));
        for (const std::string& text : c.registered) {
            ASSERT_TRUE(fresh.register_global_shortcut(parsed(text)));
        }
        // Lets the handler, run through this shell, reach the same shared state that the checks
        // below lock.
        fresh.kept().state.keep(shared);
        {
            auto state = shared->lock();
            state->settings.shortcut = c.stored;
            persist_settings(state->db, state->settings);
        }
        // The App is built on the fresh shell, so the fixture's own shell and app are left
        // untouched.
        App here{fresh, platform};
        std::vector<CommandReply> replies;
        ::testing::internal::CaptureStderr();
        const std::string args = nlohmann::json{{"shortcut", c.wanted}}.dump();
        // invoke_handler reports whether the command was found. The reply arrives through the
        // callback, and exactly one is expected.
        ASSERT_TRUE(invoke_handler(here, "set_shortcut", args,
                                   [&](CommandReply reply) { replies.push_back(reply); }));
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(replies.size(), 1u) << c.what;
        EXPECT_EQ(replies[0].ok, c.ok) << c.what;
        // The reply is the JSON string of either the stored text or the error message.
        EXPECT_EQ(replies[0].json, nlohmann::json(c.reply).dump()) << c.what;
        EXPECT_EQ(texts(fresh.registered_shortcuts()), c.registered_after) << c.what;
        EXPECT_EQ(stored_settings().shortcut, c.stored_after) << c.what;
        {
            auto state = shared->lock();
            EXPECT_EQ(state->settings.shortcut, c.stored_after) << c.what;
        }
        // Published after a swap only; the failure is logged once.
        std::size_t states = 0;
        // Successful cases publish one state event even when nothing changed, as in the blank and
        // the still-held cases. Failures publish none.
        for (const auto& e : fresh.events()) states += e.name == "state" ? 1 : 0;
        EXPECT_EQ(states, c.ok ? 1u : 0u) << c.what;
        EXPECT_EQ(log, c.reply == taken ? "harnwick: register shortcut Ctrl+Alt+H: Ctrl+Alt+H is "
                                          "held by another application\n"
                                        : "")
            << c.what;
    }
}

// When the wanted combination is the one already registered, neither register nor unregister is
// called.
TEST_F(ShortcutCommandsTest, AnUnchangedHeldShortcutIsNotTouched) {
    ASSERT_TRUE(shell.register_global_shortcut(parsed("Ctrl+Alt+L")));
    shell.clear_calls();
    EXPECT_EQ(ok("set_shortcut", R"({"shortcut":"Ctrl+Alt+L"})"), "Ctrl+Alt+L");
    EXPECT_EQ(shell.count_calls("register_shortcut"), 0u);
    EXPECT_EQ(shell.count_calls("unregister_shortcut"), 0u);
}

}  // namespace
}  // namespace harnwick
