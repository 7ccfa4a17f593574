/*
 * Checks that parse_shortcut_text turns a shortcut text into a set of modifier bits and one key
 * name, that shortcut_text writes it back in a single canonical spelling, and that text naming no
 * single valid key is refused. It also checks that equal combinations, however spelt, parse to
 * equal values with equal ids.
 */
#include "app/shortcut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harnwick {
namespace {

// The modifier flags as raw bits, so cases can OR them together and compare them with the parsed
// modifiers field.
constexpr auto k_ctrl = static_cast<std::uint8_t>(ShortcutModifier::ctrl);
constexpr auto k_alt = static_cast<std::uint8_t>(ShortcutModifier::alt);
constexpr auto k_shift = static_cast<std::uint8_t>(ShortcutModifier::shift);
constexpr auto k_super = static_cast<std::uint8_t>(ShortcutModifier::super);

TEST(Shortcut, ParsesWhatTheSettingsViewComposesAndCommonSpellings) {
    struct Case {
        std::string text;
        std::uint8_t modifiers;
        std::string key;
        std::string canonical;
    };
    // Canonical output puts modifiers in the order Ctrl, Alt, Shift, Super whatever order they
    // were typed in. It accepts spaces, any letter case and the spellings Control, Option, Win,
    // KeyK and Digit5, and it upper-cases letter keys.
    const std::vector<Case> cases = {
        {"Ctrl+Alt+L", k_ctrl | k_alt, "L", "Ctrl+Alt+L"},
        {"Ctrl+Shift+F5", k_ctrl | k_shift, "F5", "Ctrl+Shift+F5"},
        {"Ctrl+Alt+Shift+Super+Space", k_ctrl | k_alt | k_shift | k_super, "Space",
         "Ctrl+Alt+Shift+Super+Space"},
        {"Alt+Enter", k_alt, "Enter", "Alt+Enter"},
        {"Super+`", k_super, "`", "Super+`"},
        {"Ctrl+/", k_ctrl, "/", "Ctrl+/"},
        {"Ctrl+.", k_ctrl, ".", "Ctrl+."},
        {"Ctrl+,", k_ctrl, ",", "Ctrl+,"},
        {"Ctrl+;", k_ctrl, ";", "Ctrl+;"},
        {"Ctrl+-", k_ctrl, "-", "Ctrl+-"},
        {"Ctrl+=", k_ctrl, "=", "Ctrl+="},
        {"Ctrl+Alt+0", k_ctrl | k_alt, "0", "Ctrl+Alt+0"},
        {"Shift+F24", k_shift, "F24", "Shift+F24"},
        {" ctrl + alt + k ", k_ctrl | k_alt, "K", "Ctrl+Alt+K"},
        {"Control+Option+KeyK", k_ctrl | k_alt, "K", "Ctrl+Alt+K"},
        {"Alt+Ctrl+L", k_ctrl | k_alt, "L", "Ctrl+Alt+L"},
        {"Win+Digit5", k_super, "5", "Super+5"},
        {"L", 0, "L", "L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_shortcut_text(c.text);
        // ASSERT ends the case on a failed parse and prints its error, so the dereferences below
        // never touch an empty result.
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers);
        EXPECT_EQ(parsed->key, c.key);
        EXPECT_EQ(shortcut_text(*parsed), c.canonical);
    }
}

TEST(Shortcut, RefusesTextsThatNameNoSingleKey) {
    // Refused are missing keys, empty pieces, a modifier after the key, two keys, a repeated or
    // unknown modifier, function numbers outside 1–24 or with a leading zero, a non-ASCII key and
    // multi-letter names.
    for (const char* text :
         {"", " ", "Ctrl", "Ctrl+", "+L", "Ctrl++L", "L+Ctrl", "Ctrl+A+B", "Ctrl+Ctrl+L",
          "Ctrl+Hyper+L", "Ctrl+F0", "Ctrl+F25", "Ctrl+F05", "Ctrl+é", "Ctrl+LL"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_shortcut_text(text).has_value());
    }
}

TEST(Shortcut, EqualCombinationsHaveEqualIdentifiers) {
    const auto a = parse_shortcut_text("Ctrl+Alt+L");
    const auto b = parse_shortcut_text("alt+control+l");
    const auto c = parse_shortcut_text("Ctrl+Alt+K");
    const auto d = parse_shortcut_text("Ctrl+Shift+L");
    ASSERT_TRUE(a && b && c && d);
    // Differently spelt and ordered text gives an equal value. Changing the key or a single
    // modifier changes the id.
    EXPECT_EQ(*a, *b);
    EXPECT_NE(a->id, c->id);
    EXPECT_NE(a->id, d->id);
}

}  // namespace
}  // namespace harnwick
