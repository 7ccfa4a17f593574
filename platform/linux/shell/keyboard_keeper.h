#pragma once
// Keeps the keyboard of a window that covers a whole monitor (the block
// overlay) from the window it covers. The overlay takes the keyboard from the
// window in front when it comes up; but a switch to that window that was
// already under way (a tool that maps a window and then activates it, the
// window manager finishing an activation) or the user switching back to it
// can land after the overlay's request, and the keys would then go to a page
// the overlay hides. So while the overlay is shown, the window it took the
// keyboard from does not get to keep it: the overlay takes it back. Any other
// window may still take the keyboard. Main thread only.

#include <functional>

typedef struct _GtkWindow GtkWindow;

namespace harnwick::linux_shell {

class KeyboardKeeper {
public:
    // `take_back` gives `window` the keyboard again; it runs from the main loop.
    KeyboardKeeper(GtkWindow* window, std::function<void()> take_back);
    ~KeyboardKeeper();
    KeyboardKeeper(const KeyboardKeeper&) = delete;
    KeyboardKeeper& operator=(const KeyboardKeeper&) = delete;

    // The window asked for the keyboard: the other program's window that
    // holds it now is the one to keep it from.
    void asked_for_keyboard();
    // The window was hidden: nothing to keep any more.
    void stop();

private:
    static int on_root_event(void* xevent, void* event, void* self);
    static int on_idle(void* self);
    void active_window_changed();
    bool covers_its_monitor() const;

    GtkWindow* m_window;
    std::function<void()> m_take_back;
    unsigned long m_covered = 0;  // X window id; 0: nothing to keep it from
    bool m_watching = false;
    unsigned m_idle = 0;
};

}  // namespace harnwick::linux_shell
