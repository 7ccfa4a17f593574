/*
 * Turns shortcut text such as "ctrl + shift + f5" into a Shortcut and back again.
 * parse_shortcut_text splits the text at each "+", trims each part and looks up its lower-case
 * form, first among the modifier names and then through key_named. key_named folds letters,
 * browser key codes, function keys and the alias table into one canonical key name. The id is then
 * hashed from the modifier bits and that canonical name. shortcut_text writes the modifiers in a
 * fixed order, so "Shift+Ctrl+k" comes back as "Ctrl+Shift+K".
 */
#include "app/shortcut.h"

#include <array>
#include <optional>

#include "app/base/ascii_text.h"

namespace harnwick {

namespace {

// Several names map to one modifier, and the parser only looks at the bit, so "Ctrl+Control+A" is
// refused as a modifier given twice.
struct ModifierName {
    std::string_view name;  // lower case
    ShortcutModifier modifier;
};

constexpr std::array k_modifier_names{
    ModifierName{"ctrl", ShortcutModifier::ctrl},
    ModifierName{"control", ShortcutModifier::ctrl},
    ModifierName{"alt", ShortcutModifier::alt},
    ModifierName{"option", ShortcutModifier::alt},
    ModifierName{"shift", ShortcutModifier::shift},
    ModifierName{"super", ShortcutModifier::super},
    ModifierName{"win", ShortcutModifier::super},
    ModifierName{"meta", ShortcutModifier::super},
    ModifierName{"cmd", ShortcutModifier::super},
    ModifierName{"command", ShortcutModifier::super},
};

struct KeyName {
    std::string_view alias;  // lower case
    std::string_view canonical;
};

// Named keys besides letters, digits and function keys. The word forms of the
// punctuation keys are accepted too, since other tools write them that way.
constexpr std::array k_key_names{
    KeyName{"space", "Space"},
    KeyName{"enter", "Enter"},
    KeyName{"return", "Enter"},
    KeyName{"tab", "Tab"},
    KeyName{"escape", "Escape"},
    KeyName{"esc", "Escape"},
    KeyName{"backspace", "Backspace"},
    KeyName{"delete", "Delete"},
    KeyName{"del", "Delete"},
    KeyName{"insert", "Insert"},
    KeyName{"home", "Home"},
    KeyName{"end", "End"},
    KeyName{"pageup", "PageUp"},
    KeyName{"pagedown", "PageDown"},
    KeyName{"up", "Up"},
    KeyName{"arrowup", "Up"},
    KeyName{"down", "Down"},
    KeyName{"arrowdown", "Down"},
    KeyName{"left", "Left"},
    KeyName{"arrowleft", "Left"},
    KeyName{"right", "Right"},
    KeyName{"arrowright", "Right"},
    KeyName{"`", "`"},
    KeyName{"backquote", "`"},
    KeyName{"/", "/"},
    KeyName{"slash", "/"},
    KeyName{".", "."},
    KeyName{"period", "."},
    KeyName{",", ","},
    KeyName{"comma", ","},
    KeyName{";", ";"},
    KeyName{"semicolon", ";"},
    KeyName{"-", "-"},
    KeyName{"minus", "-"},
    KeyName{"=", "="},
    KeyName{"equal", "="},
    KeyName{"'", "'"},
    KeyName{"quote", "'"},
    KeyName{"\\", "\\"},
    KeyName{"backslash", "\\"},
    KeyName{"[", "["},
    KeyName{"bracketleft", "["},
    KeyName{"]", "]"},
    KeyName{"bracketright", "]"},
};

// Only spaces and tabs are trimmed; a part with other whitespace around it, such as a line break,
// is not found in any table and fails as an unknown key.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<ShortcutModifier> modifier_named(std::string_view lower) {
    for (const ModifierName& m : k_modifier_names)
        if (m.name == lower) return m.modifier;
    return std::nullopt;
}

// The one-character cases use the part as written; the rest use its lower-case form. A
// one-character part that is neither a letter nor a digit, such as "`", falls through to the alias
// table. A lone "f" becomes the key F, not a function key.
std::optional<std::string> key_named(std::string_view part, std::string_view lower) {
    if (part.size() == 1) {
        const char c = part.front();
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(part);
    }
    // "Digit5" and "KeyK", the names of the physical keys in the browser.
    if (lower.size() == 6 && lower.starts_with("digit") && lower[5] >= '0' && lower[5] <= '9')
        return std::string(1, lower[5]);
    if (lower.size() == 4 && lower.starts_with("key") && lower[3] >= 'a' && lower[3] <= 'z')
        return std::string(1, static_cast<char>(lower[3] - 'a' + 'A'));
    // Only "f1" to "f24" pass: "f0" and a leading zero as in "f05" are refused, as is "f25". A
    // longer text such as "f100" never enters this branch and fails at the table instead.
    if (lower.size() >= 2 && lower.size() <= 3 && lower.front() == 'f') {
        unsigned n = 0;
        for (char c : lower.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (lower[1] == '0' || n < 1 || n > 24) return std::nullopt;
        return "F" + std::to_string(n);
    }
    for (const KeyName& k : k_key_names)
        if (k.alias == lower) return std::string(k.canonical);
    return std::nullopt;
}

// Equal shortcuts hash alike because the key is already canonical: "control+KeyA" and "Ctrl+a"
// both reach modifiers 1 and key "A", and so one id.
std::uint32_t shortcut_id(std::uint8_t modifiers, std::string_view key) {
    // FNV-1a over the modifier bits and the key name.
    std::uint32_t h = 2166136261U;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 16777619U;
    };
    // The modifier byte goes in before the key's bytes, so the same key with other modifiers
    // hashes a different byte stream.
    mix(modifiers);
    for (char c : key) mix(static_cast<unsigned char>(c));
    return h;
}

}  // namespace

std::expected<Shortcut, std::string> parse_shortcut_text(std::string_view text) {
    Shortcut out;
    bool have_key = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        const std::string_view raw = text.substr(start, plus == std::string_view::npos
                                                            ? std::string_view::npos
                                                            : plus - start);
        const std::string_view part = trim_blanks(raw);
        // A trailing or doubled "+", or an empty text, leaves an empty part. This test comes
        // before the key test, so "Ctrl+A+" reports an empty part rather than a second key.
        if (part.empty()) return std::unexpected(std::string("empty part"));
        // Any part after the key fails here, which keeps the key last: in "L+Ctrl" the part "Ctrl"
        // is refused without being looked up.
        if (have_key) return std::unexpected(std::string("more than one key"));
        const std::string lower = lowercase_ascii(part);
        // Modifier names are tried before key names, so a modifier name is never read as a key.
        if (const auto modifier = modifier_named(lower)) {
            const auto bit = static_cast<std::uint8_t>(*modifier);
            if ((out.modifiers & bit) != 0)
                return std::unexpected(std::string("modifier given twice"));
            out.modifiers = static_cast<std::uint8_t>(out.modifiers | bit);
        } else if (auto key = key_named(part, lower)) {
            out.key = std::move(*key);
            have_key = true;
        } else {
            return std::unexpected("unknown key \"" + std::string(part) + "\"");
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Reached without a key only when every part was a modifier, as in "Ctrl+Alt".
    if (!have_key) return std::unexpected(std::string("no key"));
    out.id = shortcut_id(out.modifiers, out.key);
    return out;
}

std::string shortcut_text(const Shortcut& shortcut) {
    std::string out;
    auto add = [&out](std::string_view part) {
        if (!out.empty()) out += '+';
        out += part;
    };
    // The modifiers come out in this order whatever order the input had. Each name written here
    // parses back to the same bit, so the text parses to an equal Shortcut.
    if (shortcut.has(ShortcutModifier::ctrl)) add("Ctrl");
    if (shortcut.has(ShortcutModifier::alt)) add("Alt");
    if (shortcut.has(ShortcutModifier::shift)) add("Shift");
    if (shortcut.has(ShortcutModifier::super)) add("Super");
    add(shortcut.key);
    return out;
}

}  // namespace harnwick
