/*
 * Turns shortcuts into passive X key grabs on the root window and sends matching key events back
 * to the handler. register_shortcut maps the key name to a keysym and then to a keycode. It builds
 * the modifier mask from the server's current modifier map and grabs that combination once for
 * each Caps Lock/Num Lock variant. The first successful grab installs a GDK filter on the root
 * window, which passes key presses and releases to on_key. on_key matches each event against
 * m_grabs, uses each grab's down flag to fold repeats into one press, and calls the handler. The
 * destructor removes the filter before releasing the grabs.
 */
#include "platform/linux/shell/x11_hotkeys.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include "platform/linux/shell/g_callback.h"

namespace harnwick::linux_shell {

namespace {

// Pairs a shortcut key name with its keysym. shortcut_keysym searches the table in order, so a
// name listed twice would resolve to its first entry.
struct NamedKey {
    std::string_view name;
    KeySym keysym;
};

constexpr std::array k_named_keys{
    NamedKey{"Space", XK_space},
    NamedKey{"Enter", XK_Return},
    NamedKey{"Tab", XK_Tab},
    NamedKey{"Escape", XK_Escape},
    NamedKey{"Backspace", XK_BackSpace},
    NamedKey{"Delete", XK_Delete},
    NamedKey{"Insert", XK_Insert},
    NamedKey{"Home", XK_Home},
    NamedKey{"End", XK_End},
    NamedKey{"PageUp", XK_Page_Up},
    NamedKey{"PageDown", XK_Page_Down},
    NamedKey{"Up", XK_Up},
    NamedKey{"Down", XK_Down},
    NamedKey{"Left", XK_Left},
    NamedKey{"Right", XK_Right},
    NamedKey{"`", XK_grave},
    NamedKey{"/", XK_slash},
    NamedKey{".", XK_period},
    NamedKey{",", XK_comma},
    NamedKey{";", XK_semicolon},
    NamedKey{"-", XK_minus},
    NamedKey{"=", XK_equal},
    NamedKey{"'", XK_apostrophe},
    NamedKey{"\\", XK_backslash},
    NamedKey{"[", XK_bracketleft},
    NamedKey{"]", XK_bracketright},
};

// Gives the same function pointer to both gdk_window_add_filter and gdk_window_remove_filter. GDK
// removes a filter only when the function and the data pointer both match the ones that were
// added.
GdkFilterFunc root_filter() {
    return reinterpret_cast<GdkFilterFunc>(as_callback(&X11Hotkeys::filter));
}

// The modifier bit that one of `keysyms` sits on in the server's map.
unsigned modifier_bit(Display* display, std::initializer_list<KeySym> keysyms) {
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    unsigned bit = 0;
    // Scans the eight modifier rows, each max_keypermod keycodes wide, and reads only the group 0,
    // level 0 keysym of each keycode. The outer loop stops after the first row that matched, so
    // the lowest matching modifier wins. A result of 0 means no listed keysym is bound, and
    // callers must handle that case.
    for (int mod = 0; mod < 8 && bit == 0; ++mod) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
            // Unused slots in a row hold keycode 0.
            if (code == 0) continue;
            for (const KeySym wanted : keysyms) {
                if (XkbKeycodeToKeysym(display, code, 0, 0) == wanted) bit = 1U << mod;
            }
        }
    }
    XFreeModifiermap(map);
    return bit;
}

}  // namespace

// Letters are accepted only in uppercase and map to the lowercase keysyms; for example "K" gives
// XK_a + 10, which is XK_k. Digits map the same way from XK_0.
std::optional<unsigned long> shortcut_keysym(std::string_view key) {
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
        return static_cast<unsigned long>(XK_a + (key[0] - 'A'));
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
        return static_cast<unsigned long>(XK_0 + (key[0] - '0'));
    // Function keys take one or two digits: "F12" gives XK_F1 + 11, while "F0", "F25" and "F1x"
    // give none. A bare "F" is a single character and was already handled as a letter.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int number = 0;
        for (const char c : key.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 24) return static_cast<unsigned long>(XK_F1 + (number - 1));
        return std::nullopt;
    }
    // Any other name must match a table entry exactly, case included.
    for (const NamedKey& named : k_named_keys)
        if (named.name == key) return static_cast<unsigned long>(named.keysym);
    return std::nullopt;
}

// Without a default GDK display that is an X11 display, m_display stays null, and every later
// registration fails with an error.
X11Hotkeys::X11Hotkeys(ShortcutHandler handler) : m_handler(std::move(handler)) {
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        m_display = gdk_x11_display_get_xdisplay(display);
        m_root = DefaultRootWindow(m_display);
    }
}

// The filter goes first, so no event reaches on_key while the grabs are being released. XFlush
// sends the queued ungrab requests now instead of leaving them in Xlib's buffer.
X11Hotkeys::~X11Hotkeys() {
    if (m_filtering) gdk_window_remove_filter(gdk_get_default_root_window(), root_filter(), this);
    if (!m_display) return;
    for (const Grab& grab : m_grabs) ungrab(grab);
    XFlush(m_display);
}

// Reads the server's modifier map on every call, so any remapping is picked up. Alt and Super fall
// back to Mod1 and Mod4 when no key carries them, while Num Lock stays 0 and then adds no
// variants.
X11Hotkeys::Masks X11Hotkeys::masks() const {
    Masks m;
    m.alt = modifier_bit(m_display, {XK_Alt_L, XK_Alt_R, XK_Meta_L});
    m.super = modifier_bit(m_display, {XK_Super_L, XK_Super_R});
    m.num_lock = modifier_bit(m_display, {XK_Num_Lock});
    if (m.alt == 0) m.alt = Mod1Mask;
    if (m.super == 0) m.super = Mod4Mask;
    return m;
}

// X matches a passive grab's modifiers exactly, so an active Caps Lock or Num Lock would otherwise
// hide the shortcut. With Num Lock on Mod2, for example, the variants are 0, Lock, Mod2 and
// Mod2|Lock, which makes four grabs per shortcut.
std::vector<unsigned> X11Hotkeys::lock_variants(const Masks& m) const {
    std::vector<unsigned> variants{0, LockMask};
    if (m.num_lock != 0) {
        variants.push_back(m.num_lock);
        variants.push_back(m.num_lock | LockMask);
    }
    return variants;
}

// Releases the grab under each lock variant, in the same way register_shortcut grabbed it.
void X11Hotkeys::ungrab(const Grab& grab) {
    for (const unsigned variant : lock_variants(masks()))
        XUngrabKey(m_display, grab.keycode, grab.modifiers | variant, m_root);
}

std::expected<void, std::string> X11Hotkeys::register_shortcut(const Shortcut& shortcut) {
    if (!m_display) return std::unexpected("global shortcuts need an X11 display");
    // Registering the same shortcut again succeeds without making a second grab.
    if (is_registered(shortcut)) return {};
    const auto keysym = shortcut_keysym(shortcut.key);
    if (!keysym) return std::unexpected(fmt::format("no key is called {}", shortcut.key));
    // A keycode of 0 means the current keymap has no key that produces this keysym.
    const KeyCode keycode = XKeysymToKeycode(m_display, *keysym);
    if (keycode == 0)
        return std::unexpected(fmt::format("the keyboard has no {} key", shortcut.key));

    const Masks m = masks();
    unsigned modifiers = 0;
    if (shortcut.has(ShortcutModifier::ctrl)) modifiers |= ControlMask;
    if (shortcut.has(ShortcutModifier::shift)) modifiers |= ShiftMask;
    if (shortcut.has(ShortcutModifier::alt)) modifiers |= m.alt;
    if (shortcut.has(ShortcutModifier::super)) modifiers |= m.super;

    // The server answers a grab that another client holds with BadAccess,
    // and only later: the trap waits for its answer.
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    for (const unsigned variant : lock_variants(m))
        XGrabKey(m_display, keycode, modifiers | variant, m_root, False, GrabModeAsync,
                 GrabModeAsync);
    const int error = gdk_x11_display_error_trap_pop(display);
    Grab grab{shortcut, keycode, modifiers, false};
    // Some variants may have been granted before another one was refused, so every variant is
    // ungrabbed under its own trap before returning. A registration either holds all of its
    // variants or none of them.
    if (error != 0) {
        gdk_x11_display_error_trap_push(display);
        ungrab(grab);
        gdk_x11_display_error_trap_pop_ignored(display);
        return std::unexpected(
            error == BadAccess
                ? std::string("another application has grabbed the key combination")
                : fmt::format("the X server refused the key grab (error {})", error));
    }
    // The root filter is added once, on the first successful grab, and stays until the destructor.
    if (!m_filtering) {
        gdk_window_add_filter(gdk_get_default_root_window(), root_filter(), this);
        m_filtering = true;
    }
    m_grabs.push_back(grab);
    return {};
}

std::expected<void, std::string> X11Hotkeys::unregister_shortcut(const Shortcut& shortcut) {
    const auto it = std::find_if(m_grabs.begin(), m_grabs.end(),
                                 [&](const Grab& g) { return g.shortcut == shortcut; });
    if (it == m_grabs.end()) return std::unexpected("the shortcut is not registered");
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    ungrab(*it);
    gdk_x11_display_error_trap_pop_ignored(display);
    m_grabs.erase(it);
    return {};
}

bool X11Hotkeys::is_registered(const Shortcut& shortcut) const {
    return std::any_of(m_grabs.begin(), m_grabs.end(),
                       [&](const Grab& g) { return g.shortcut == shortcut; });
}

// Returning GDK_FILTER_CONTINUE lets GDK go on processing every event, the key events included.
int X11Hotkeys::filter(void* xevent, void*, void* data) {
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type == KeyPress || event->type == KeyRelease) {
        static_cast<X11Hotkeys*>(data)->on_key(*event);
    }
    return GDK_FILTER_CONTINUE;
}

void X11Hotkeys::on_key(const XEvent& event) {
    const bool press = event.type == KeyPress;
    const Masks m = masks();
    // Only these bits are compared, so Lock, Num Lock and pointer-button bits in the state cannot
    // block a match.
    const unsigned relevant = ControlMask | ShiftMask | m.alt | m.super;
    // Each event affects at most one grab: the loop returns at the first grab that either fires or
    // swallows a repeat.
    for (Grab& grab : m_grabs) {
        if (static_cast<int>(event.xkey.keycode) != grab.keycode) continue;
        // A press must come with the shortcut's modifiers. The release is the
        // pressed key's, whatever is still held: people (and xdotool) often
        // let go of the modifiers first.
        if (press ? (event.xkey.state & relevant) != grab.modifiers : !grab.down) continue;
        // With the server's detectable auto-repeat, a held key repeats its
        // press alone; the user pressed it once.
        if (press == grab.down) return;
        grab.down = press;
        // The handler may change the table of grabs; it gets its own copy.
        const Shortcut fired = grab.shortcut;
        if (m_handler) m_handler(fired, press ? ShortcutState::pressed : ShortcutState::released);
        return;
    }
}

}  // namespace harnwick::linux_shell
