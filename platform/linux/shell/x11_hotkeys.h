#pragma once
// Global shortcuts as passive key grabs on the X root window: one grab per
// shortcut for each state of Caps Lock and Num Lock, so that the lock keys do
// not get in the way. A grab that another client already holds fails the
// registration whole. Presses and releases reach the handler on the main
// thread, a held key's repeats counting as one press. Main thread only.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/shortcut.h"

typedef union _XEvent XEvent;
typedef struct _XDisplay Display;

namespace harnwick::linux_shell {

// The X keysym of a shortcut key's canonical name; none for a name the
// shortcut syntax does not have.
std::optional<unsigned long> shortcut_keysym(std::string_view key);

class X11Hotkeys {
public:
    explicit X11Hotkeys(ShortcutHandler handler);
    ~X11Hotkeys();
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    std::expected<void, std::string> register_shortcut(const Shortcut& shortcut);
    std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut);
    bool is_registered(const Shortcut& shortcut) const;

    // The root window's event filter; for the GDK hook only.
    static int filter(void* xevent, void* event, void* self);

private:
    struct Grab {
        Shortcut shortcut;
        int keycode = 0;
        unsigned modifiers = 0;
        bool down = false;
    };
    struct Masks {
        unsigned alt = 0;
        unsigned super = 0;
        unsigned num_lock = 0;
    };
    Masks masks() const;
    std::vector<unsigned> lock_variants(const Masks& masks) const;
    void ungrab(const Grab& grab);
    void on_key(const XEvent& event);

    ShortcutHandler m_handler;
    Display* m_display = nullptr;
    unsigned long m_root = 0;
    std::vector<Grab> m_grabs;
    bool m_filtering = false;
};

}  // namespace harnwick::linux_shell
