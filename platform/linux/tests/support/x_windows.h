#pragma once
// What a desktop test reads from and does to the X server directly, as the
// window manager and other clients would: window properties and geometry,
// the active window, close requests, key grabs of another client, pixels on
// the screen. Errors about windows that are gone are expected here and
// ignored; the calls then give nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace harnwick::testing {

using XWindowId = unsigned long;

// One connection to a display (the session's, from DISPLAY, when none is
// named), closed with the object.
class XConnection {
public:
    explicit XConnection(const std::string& display = {});
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    Display* get() const { return m_display; }
    explicit operator bool() const { return m_display != nullptr; }

private:
    Display* m_display = nullptr;
};

struct WindowFacts {
    bool mapped = false;
    int x = 0;  // of the window itself, on the root
    int y = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<std::string> types;     // _NET_WM_WINDOW_TYPE atom names
    std::vector<std::string> states;    // _NET_WM_STATE atom names (set by the window manager)
    std::optional<bool> accepts_input;  // WM_HINTS input
    bool has_decorations = true;        // _MOTIF_WM_HINTS
    bool has(const std::string& state) const;
};

// A top-level window of this process's own, not mapped, that announces
// `announced_pid` as its _NET_WM_PID when one is given (any number, as any
// window may); 0 when it cannot be made. It goes with the connection.
XWindowId create_window(const XConnection& x, std::optional<std::uint32_t> announced_pid);
// None when the server does not know the window.
std::optional<WindowFacts> window_facts(const XConnection& x, XWindowId window);
// Whether a window manager that follows EWMH has announced itself on the
// root (_NET_SUPPORTING_WM_CHECK).
bool window_manager_running(const XConnection& x);
// What the window manager says is active (_NET_ACTIVE_WINDOW); 0 for none.
XWindowId active_window(const XConnection& x);
// Asks the window manager to close the window, as a taskbar's close does.
void request_close(const XConnection& x, XWindowId window);
// Mapped windows whose _NET_WM_WINDOW_TYPE is `type` (a menu that pops up is
// "_NET_WM_WINDOW_TYPE_POPUP_MENU").
std::vector<XWindowId> mapped_windows_of_type(const XConnection& x, const std::string& type);
// Client windows whose WM_CLASS instance is `instance`, as they are at one
// moment (the server is held still while they are read).
std::vector<XWindowId> windows_of_class(const XConnection& x, const std::string& instance);
// Who owns the selection `selection` (a system tray owns
// "_NET_SYSTEM_TRAY_S0" once it takes icons); 0 for nobody.
XWindowId selection_owner(const XConnection& x, const std::string& selection);
// The colours on screen in a rectangle of the root: red, green, blue each,
// rows from the top.
std::vector<std::array<int, 3>> screen_area(const XConnection& x, int left, int top, int width,
                                            int height);

// Holds a passive grab of Ctrl+Alt+`key` (all lock states) for another client.
class ForeignGrab {
public:
    ForeignGrab(const std::string& display, const std::string& key);
    ~ForeignGrab();
    ForeignGrab(const ForeignGrab&) = delete;
    ForeignGrab& operator=(const ForeignGrab&) = delete;
    bool held() const { return m_held; }

private:
    XConnection m_x;
    int m_keycode = 0;
    bool m_held = false;
};

// A panel along the bottom of the screen that keeps its room, as a desktop's
// taskbar does: a dock window with a strut, so that the window manager
// leaves it out of the work area. It goes with the object.
class BottomPanel {
public:
    BottomPanel(const std::string& display, int height);
    ~BottomPanel();
    BottomPanel(const BottomPanel&) = delete;
    BottomPanel& operator=(const BottomPanel&) = delete;
    bool shown() const { return m_window != 0; }

private:
    XConnection m_x;
    unsigned long m_window = 0;
};

}  // namespace harnwick::testing
