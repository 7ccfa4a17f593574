#include "platform/linux/shell/keyboard_keeper.h"

#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace harnwick::linux_shell {

namespace {

constexpr const char* k_active_atom = "_NET_ACTIVE_WINDOW";

// What the window manager says is active; 0 for nothing or no word.
unsigned long active_window(GdkDisplay* display) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int status =
        XGetWindowProperty(x, DefaultRootWindow(x),
                           gdk_x11_get_xatom_by_name_for_display(display, k_active_atom), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    unsigned long window = 0;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data)
        window = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return window;
}

// Whether the X window is one of this program's own (GDK knows it).
bool own_window(GdkDisplay* display, unsigned long window) {
    return gdk_x11_window_lookup_for_display(display, window) != nullptr;
}

GdkWindow* root_window(GdkDisplay* display) {
    return gdk_screen_get_root_window(gdk_display_get_default_screen(display));
}

}  // namespace

KeyboardKeeper::KeyboardKeeper(GtkWindow* window, std::function<void()> take_back)
    : m_window(window), m_take_back(std::move(take_back)) {}

KeyboardKeeper::~KeyboardKeeper() { stop(); }

void KeyboardKeeper::asked_for_keyboard() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    const unsigned long active = active_window(display);
    // Asked again while it has the keyboard (or nothing is active): the
    // window it covers stays the one it took the keyboard from.
    if (active != 0 && !own_window(display, active)) m_covered = active;
    if (m_covered == 0 || m_watching) return;
    // The window manager's word on the active window is a property of the
    // root. Whatever else this program selects on the root stays selected.
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, DefaultRootWindow(x), &attributes) != 0 &&
        (attributes.your_event_mask & PropertyChangeMask) == 0) {
        XSelectInput(x, DefaultRootWindow(x), attributes.your_event_mask | PropertyChangeMask);
    }
    gdk_window_add_filter(root_window(display), reinterpret_cast<GdkFilterFunc>(&on_root_event),
                          this);
    m_watching = true;
}

void KeyboardKeeper::stop() {
    m_covered = 0;
    if (m_idle != 0) g_source_remove(std::exchange(m_idle, 0));
    if (!m_watching) return;
    m_watching = false;
    gdk_window_remove_filter(root_window(gtk_widget_get_display(GTK_WIDGET(m_window))),
                             reinterpret_cast<GdkFilterFunc>(&on_root_event), this);
}

int KeyboardKeeper::on_root_event(void* xevent, void*, void* data) {
    const auto* event = static_cast<const XEvent*>(xevent);
    auto* self = static_cast<KeyboardKeeper*>(data);
    if (event->type == PropertyNotify &&
        event->xproperty.atom ==
            gdk_x11_get_xatom_by_name_for_display(
                gtk_widget_get_display(GTK_WIDGET(self->m_window)), k_active_atom)) {
        self->active_window_changed();
    }
    return GDK_FILTER_CONTINUE;
}

void KeyboardKeeper::active_window_changed() {
    // Looked at from the main loop, not inside GDK's event filter: taking
    // the keyboard waits for the server's time, which reads events itself.
    if (m_covered != 0 && m_idle == 0)
        m_idle = g_idle_add(reinterpret_cast<GSourceFunc>(&on_idle), this);
}

int KeyboardKeeper::on_idle(void* data) {
    auto* self = static_cast<KeyboardKeeper*>(data);
    self->m_idle = 0;
    GtkWidget* widget = GTK_WIDGET(self->m_window);
    // Only a window over a whole monitor hides the one it took the keyboard
    // from; the main window, say, leaves the user's window visible beside it.
    if (self->m_covered != 0 && gtk_widget_get_visible(widget) &&
        active_window(gtk_widget_get_display(widget)) == self->m_covered &&
        self->covers_its_monitor()) {
        self->m_take_back();
    }
    return G_SOURCE_REMOVE;
}

bool KeyboardKeeper::covers_its_monitor() const {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!window) return false;
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(m_window)), window);
    if (!monitor) return false;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    return frame.x <= area.x && frame.y <= area.y && frame.x + frame.width >= area.x + area.width &&
           frame.y + frame.height >= area.y + area.height;
}

}  // namespace harnwick::linux_shell
