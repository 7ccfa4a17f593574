#pragma once
// A window as the shell creates it: the three windows of the program and the
// surface windows of further monitors are all described this way. Kept apart
// from the application context so that the shell's interface needs only this.

#include <string>

namespace harnwick {

// The member initialisers are the shell's
// defaults for a window that sets nothing; the three configured windows record
// their departures from them.
struct WindowConfig {
    std::string label;
    std::string page;
    std::string title;
    double width = 800;   // logical pixels
    double height = 600;  // logical pixels
    bool centered = false;
    bool visible = true;
    bool focus = true;      // takes the focus at creation
    bool focusable = true;  // can take the keyboard focus at all
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
};

}  // namespace harnwick
