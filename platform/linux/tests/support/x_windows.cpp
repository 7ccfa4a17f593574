/*
 * Reads and changes X server state directly through Xlib, as a window manager or another client
 * would, so tests can check the desktop without the code under test. Most free functions take an
 * XConnection and read properties with long_property, turning atoms into names. Requests that may
 * hit vanished windows are wrapped in IgnoredErrors, which installs a silent error handler, then
 * syncs before restoring the old one. ForeignGrab and BottomPanel each open their own connection,
 * so their grab or dock window belongs to a client other than the test's, and each undoes its work
 * in its destructor.
 */
#include "platform/linux/tests/support/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

#include "tests/support/child_process.h"

namespace harnwick::testing {

namespace {

// Xlib returns 32-bit format data as one unsigned long per item, even on 64-bit hosts, which is
// why the buffer is copied as longs. Up to 1024 items are read and the property is not deleted; a
// missing property, a mismatched type or another format gives an empty vector.
std::vector<unsigned long> long_property(Display* d, unsigned long window, const char* name,
                                         Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 1024, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.assign(values, values + count);
    }
    // The buffer is freed whether or not its format matched.
    if (data) XFree(data);
    return out;
}

// Atoms the server cannot name are dropped, so the result can be shorter than the input.
std::vector<std::string> atom_names(Display* d, const std::vector<unsigned long>& atoms) {
    std::vector<std::string> out;
    for (const unsigned long atom : atoms) {
        char* name = XGetAtomName(d, atom);
        if (name) {
            out.emplace_back(name);
            XFree(name);
        }
    }
    return out;
}

// A failed query, or a window without children, gives an empty vector.
std::vector<Window> children_of(Display* d, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(d, window, &root, &parent, &children, &count) && children) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

// Swallows every error raised while an IgnoredErrors scope is active.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Errors about a window that went away meanwhile are ignored while it lives
// (Xlib's own handler would end the test); the server has answered every
// request made under it once it ends.
class IgnoredErrors {
public:
    explicit IgnoredErrors(Display* d) : m_display(d), m_old(XSetErrorHandler(ignore_errors)) {}
    ~IgnoredErrors() {
        XSync(m_display, False);
        XSetErrorHandler(m_old);
    }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    Display* m_display;
    XErrorHandler m_old;
};

// The last error code seen while ForeignGrab grabs; it is cleared before the grab requests and
// read after XSync.
int g_grab_error = 0;
int note_error(Display*, XErrorEvent* event) {
    g_grab_error = event->error_code;
    return 0;
}

}  // namespace

// An empty name passes null to XOpenDisplay, which then uses DISPLAY; a failed open leaves
// m_display null and the object false.
XConnection::XConnection(const std::string& display)
    : m_display(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {}

XConnection::~XConnection() {
    if (m_display) XCloseDisplay(m_display);
}

bool WindowFacts::has(const std::string& state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// A closed connection gives 0.
XWindowId create_window(const XConnection& x, std::optional<std::uint32_t> announced_pid) {
    if (!x) return 0;
    Display* d = x.get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
    if (announced_pid) {
        // Widened to unsigned long because Xlib takes 32-bit format data as longs.
        const unsigned long pid = *announced_pid;
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    // Syncing makes the window exist on the server before a tool on another connection looks it
    // up.
    XSync(d, False);
    return window;
}

std::optional<WindowFacts> window_facts(const XConnection& x, XWindowId window) {
    Display* d = x.get();
    // Errors from later requests on a window that vanishes midway are swallowed; the attributes
    // check is what turns a missing window into none.
    const IgnoredErrors ignored(d);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) == 0) return std::nullopt;
    WindowFacts facts;
    // Only IsViewable counts, so a window mapped under an unmapped ancestor is reported as not
    // mapped.
    facts.mapped = attributes.map_state == IsViewable;
    facts.width = attributes.width;
    facts.height = attributes.height;
    facts.depth = attributes.depth;
    Window child = 0;
    // Translates the window's own (0,0) into root coordinates, so a framed client gives its own
    // corner, not the frame's.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &facts.x, &facts.y, &child);
    facts.types = atom_names(d, long_property(d, window, "_NET_WM_WINDOW_TYPE", XA_ATOM));
    facts.states = atom_names(d, long_property(d, window, "_NET_WM_STATE", XA_ATOM));
    if (XWMHints* hints = XGetWMHints(d, window)) {
        // accepts_input stays empty when WM_HINTS is absent or does not carry the input flag.
        if (hints->flags & InputHint) facts.accepts_input = hints->input != 0;
        XFree(hints);
    }
    const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    const auto mwm = long_property(d, window, "_MOTIF_WM_HINTS", motif);
    // The first word is read as flags. Only when its 2 bit is set is the third word taken, and 0
    // there means no decorations; otherwise the default of true stays.
    if (mwm.size() >= 3 && (mwm[0] & 2) != 0) facts.has_decorations = mwm[2] != 0;
    return facts;
}

// Only checks that the root property holds a value, not that the window it names still exists.
bool window_manager_running(const XConnection& x) {
    return !long_property(x.get(), DefaultRootWindow(x.get()), "_NET_SUPPORTING_WM_CHECK",
                          XA_WINDOW)
                .empty();
}

XWindowId active_window(const XConnection& x) {
    const auto values =
        long_property(x.get(), DefaultRootWindow(x.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // Takes the first value of the property; an absent property gives 0.
    return values.empty() ? 0 : values[0];
}

void request_close(const XConnection& x, XWindowId window) {
    Display* d = x.get();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // a pager's or taskbar's request
    // Sent to the root with the substructure masks, where an EWMH window manager takes client
    // messages. XFlush sends it without waiting, so the close happens later.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(d);
}

std::vector<XWindowId> mapped_windows_of_type(const XConnection& x, const std::string& type) {
    std::vector<XWindowId> found;
    // Only direct children of the root are examined, each with its own window_facts query.
    for (const Window child : children_of(x.get(), DefaultRootWindow(x.get()))) {
        const auto facts = window_facts(x, child);
        if (facts && facts->mapped &&
            std::find(facts->types.begin(), facts->types.end(), type) != facts->types.end())
            found.push_back(child);
    }
    return found;
}

std::vector<XWindowId> windows_of_class(const XConnection& x, const std::string& instance) {
    Display* d = x.get();
    std::vector<XWindowId> found;
    // A depth-first walk with an explicit stack from the root, so clients inside frames or tray
    // containers are found too.
    std::vector<Window> pending{DefaultRootWindow(d)};
    const IgnoredErrors ignored(d);
    // The walk takes a request per window: without the grab a window that a
    // tray reparents meanwhile is met twice, once on each side of the move.
    XGrabServer(d);
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        XClassHint hint{};
        if (XGetClassHint(d, w, &hint)) {
            // Compares the instance name (res_name), not the class name.
            if (hint.res_name && instance == hint.res_name) found.push_back(w);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        const std::vector<Window> children = children_of(d, w);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    XUngrabServer(d);
    return found;
}

XWindowId selection_owner(const XConnection& x, const std::string& selection) {
    // Interns the name if needed; no owner comes back as 0.
    return XGetSelectionOwner(x.get(), XInternAtom(x.get(), selection.c_str(), False));
}

std::vector<std::array<int, 3>> screen_area(const XConnection& x, int left, int top, int width,
                                            int height) {
    Display* d = x.get();
    std::vector<std::array<int, 3>> out;
    XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // A failed read gives an empty vector.
    if (!image) return out;
    // Shifts the pixel down to the mask's lowest set bit and keeps 8 bits: a red mask of 0xFF0000
    // on pixel 0x336699 gives shift 16 and 0x33.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int>((pixel >> shift) & 0xFF);
    };
    // Rows come first, so index y*width+px holds pixel (px, y).
    for (int y = 0; y < height; ++y) {
        for (int px = 0; px < width; ++px) {
            const unsigned long pixel = XGetPixel(image, px, y);
            out.push_back({channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                           channel(pixel, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return out;
}

ForeignGrab::ForeignGrab(const std::string& display, const std::string& key) : m_x(display) {
    if (!m_x) return;
    Display* d = m_x.get();
    // A key name with no keycode gives 0, which leaves held() false.
    m_keycode = XKeysymToKeycode(d, XStringToKeysym(key.c_str()));
    g_grab_error = 0;
    auto* old = XSetErrorHandler(note_error);
    // The same Ctrl+Alt grab is repeated with Lock, Mod2 and both added, because a passive grab
    // matches only its exact modifier set.
    for (const unsigned lock :
         {0U, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
          static_cast<unsigned>(LockMask | Mod2Mask)})
        XGrabKey(d, m_keycode, ControlMask | Mod1Mask | lock, DefaultRootWindow(d), False,
                 GrabModeAsync, GrabModeAsync);
    // Syncing makes an error from a grab another client already holds arrive while note_error is
    // installed.
    XSync(d, False);
    XSetErrorHandler(old);
    m_held = m_keycode != 0 && g_grab_error == 0;
}

ForeignGrab::~ForeignGrab() {
    if (!m_x) return;
    // Releases every grab this connection made on the root, whatever the key and modifiers.
    XUngrabKey(m_x.get(), AnyKey, AnyModifier, DefaultRootWindow(m_x.get()));
    XSync(m_x.get(), False);
}

BottomPanel::BottomPanel(const std::string& display, int height) : m_x(display) {
    // A failed connection or a non-positive height leaves no window, so shown() is false.
    if (!m_x || height <= 0) return;
    Display* d = m_x.get();
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen);
    const int top = DisplayHeight(d, screen) - height;
    m_window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, top, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, BlackPixel(d, screen));
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, m_window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // Left, right, top, bottom, then the start and end of each along its edge.
    const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    // For height 30 on a 1024-pixel-wide screen, the panel reserves 30 rows at the bottom across x
    // 0 to 1023.
    XChangeProperty(d, m_window, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    // The older property takes just the first four values of the same array.
    XChangeProperty(d, m_window, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    // A map that comes while the window manager is still starting can go
    // through unmanaged, and the panel would then reserve nothing: it is
    // mapped again until the window manager has framed it.
    int polls = 0;
    const bool framed = wait_until([&] {
        // On every 25th poll, starting with the first, the window is unmapped and mapped again.
        if (polls++ % 25 == 0) {
            XUnmapWindow(d, m_window);
            XMapWindow(d, m_window);
            XSync(d, False);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, m_window, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        // A window manager that frames the panel reparents it, so its parent is no longer the
        // root.
        return parent != root;
    });
    // On timeout the window is destroyed, so shown() reports false.
    if (!framed) {
        XDestroyWindow(d, m_window);
        XSync(d, False);
        m_window = 0;
    }
}

BottomPanel::~BottomPanel() {
    if (!m_x || m_window == 0) return;
    XDestroyWindow(m_x.get(), m_window);
    XSync(m_x.get(), False);
}

}  // namespace harnwick::testing
