#include "platform/linux/shell/xembed_icon.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/linux/shell/g_callback.h"
#include "platform/linux/shell/tray_menu.h"

namespace harnwick::linux_shell {

namespace {

TrayIconEvent::Button button_of(guint button) {
    switch (button) {
        case 2: return TrayIconEvent::Button::middle;
        case 3: return TrayIconEvent::Button::right;
        default: return TrayIconEvent::Button::left;
    }
}

}  // namespace

XEmbedIcon::XEmbedIcon(const std::string& name, const std::string& title, TrayMenu& menu,
                       bool menu_on_left_click, std::function<void(const TrayIconEvent&)> on_icon)
    : m_name(name),
      m_menu(menu),
      m_menu_on_left_click(menu_on_left_click),
      m_on_icon(std::move(on_icon)) {
    m_icon = gtk_status_icon_new();
    gtk_status_icon_set_title(m_icon, title.c_str());
    name_window();
    g_signal_connect(m_icon, "notify::embedded", as_callback(&on_embedded), this);
    g_signal_connect(m_icon, "button-press-event", as_callback(&on_press), this);
    g_signal_connect(m_icon, "button-release-event", as_callback(&on_release), this);
    g_signal_connect(m_icon, "popup-menu", as_callback(&on_popup), this);
}

XEmbedIcon::~XEmbedIcon() {
    g_signal_handlers_disconnect_by_data(m_icon, this);
    gtk_status_icon_set_visible(m_icon, FALSE);
    g_object_unref(m_icon);
}

// gtk_status_icon_set_name would set the class by unmaking the icon's
// window and making it anew, while the tray is embedding the first one:
// GDK then thaws the new window's updates once more than it froze them, a
// Gdk-CRITICAL on every start beside an XEmbed tray. So the class goes on
// the window GTK made, and on the one it makes whenever it embeds the icon
// again (in a tray that started anew).
void XEmbedIcon::name_window() {
    const guint32 xid = gtk_status_icon_get_x11_window_id(m_icon);
    if (xid == 0) return;
    XClassHint hint{m_name.data(), m_name.data()};
    XSetClassHint(GDK_DISPLAY_XDISPLAY(gdk_screen_get_display(gtk_status_icon_get_screen(m_icon))),
                  xid, &hint);
}

void XEmbedIcon::on_embedded(void*, void*, void* data) {
    static_cast<XEmbedIcon*>(data)->name_window();
}

void XEmbedIcon::set_picture(GdkPixbuf* pixbuf) { gtk_status_icon_set_from_pixbuf(m_icon, pixbuf); }

void XEmbedIcon::set_tooltip(const std::string& tooltip) {
    gtk_status_icon_set_tooltip_text(m_icon, tooltip.c_str());
}

void XEmbedIcon::set_visible(bool visible) { gtk_status_icon_set_visible(m_icon, visible); }

void XEmbedIcon::report(TrayIconEvent event) {
    if (m_on_icon) m_on_icon(event);
}

int XEmbedIcon::on_press(void*, void* event, void* data) {
    auto* self = static_cast<XEmbedIcon*>(data);
    const auto* press = static_cast<const GdkEventButton*>(event);
    TrayIconEvent out;
    out.kind = press->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::double_click
                                                : TrayIconEvent::Kind::click;
    if (press->type == GDK_3BUTTON_PRESS) return FALSE;
    out.button = button_of(press->button);
    out.state = TrayIconEvent::ButtonState::down;
    self->report(out);
    if (self->m_menu_on_left_click && press->button == 1 && press->type == GDK_BUTTON_PRESS) {
        self->m_menu.popup(press->button, press->time);
        return TRUE;
    }
    return FALSE;
}

int XEmbedIcon::on_release(void*, void* event, void* data) {
    auto* self = static_cast<XEmbedIcon*>(data);
    const auto* release = static_cast<const GdkEventButton*>(event);
    TrayIconEvent out;
    out.kind = TrayIconEvent::Kind::click;
    out.button = button_of(release->button);
    out.state = TrayIconEvent::ButtonState::up;
    self->report(out);
    return FALSE;
}

void XEmbedIcon::on_popup(void*, unsigned button, unsigned time, void* data) {
    static_cast<XEmbedIcon*>(data)->m_menu.popup(button, time);
}

}  // namespace harnwick::linux_shell
