#pragma once
// The syntax of global shortcuts, shared by every shell: "Ctrl+Alt+L" is parsed
// once here into modifiers, one key and an identifier; each shell only maps a
// parsed shortcut to its own key codes.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace harnwick {

enum class ShortcutModifier : std::uint8_t {
    ctrl = 1U << 0,
    alt = 1U << 1,
    shift = 1U << 2,
    super = 1U << 3,
};

struct Shortcut {
    std::uint8_t modifiers = 0;  // ShortcutModifier bits
    // The key's canonical name: "A" to "Z", "0" to "9", "F1" to "F24", "Space",
    // "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End",
    // "PageUp", "PageDown", "Up", "Down", "Left", "Right", or one of
    // "`" "/" "." "," ";" "-" "=" "'" "\\" "[" "]".
    std::string key;
    // Derived from the modifiers and the key; equal shortcuts have equal ids.
    std::uint32_t id = 0;

    bool has(ShortcutModifier m) const { return (modifiers & static_cast<std::uint8_t>(m)) != 0; }
    bool operator==(const Shortcut&) const = default;
};

// Parts joined by "+", blanks around each part ignored, names compared without
// regard to case: modifiers "Ctrl" (or "Control"), "Alt" (or "Option"),
// "Shift", "Super" (or "Win", "Meta", "Cmd", "Command"), in any order and each
// at most once, then exactly one key, last. "Ctrl+Alt+L", "ctrl + shift + f5"
// and "Super+`" parse; "Ctrl+", "L+Ctrl", "Ctrl+A+B" and "" do not. A text
// without a modifier parses (the caller decides whether that is allowed).
// The error is a short description for logs; callers show their own texts.
std::expected<Shortcut, std::string> parse_shortcut_text(std::string_view text);

// The canonical text of a parsed shortcut: "Ctrl+Alt+Shift+Super+Key" with the
// modifiers it has.
std::string shortcut_text(const Shortcut& shortcut);

enum class ShortcutState : std::uint8_t { pressed, released };

// Called by the shell on its main thread for every press and every release
// of a registered shortcut.
using ShortcutHandler = std::function<void(const Shortcut& shortcut, ShortcutState state)>;

}  // namespace harnwick
