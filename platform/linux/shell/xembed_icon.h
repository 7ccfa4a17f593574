#pragma once
// The tray icon for desktops without a StatusNotifier host: a GtkStatusIcon
// that embeds in any XEmbed system tray (and by itself in one that starts
// later). Left-button presses and releases are reported as they come; the
// menu opens on the right button. Main thread only.

#include <functional>
#include <string>

#include "app/shell.h"

typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GdkPixbuf GdkPixbuf;

namespace harnwick::linux_shell {

class TrayMenu;

class XEmbedIcon {
public:
    // `name` becomes the icon window's WM_CLASS (instance and class).
    XEmbedIcon(const std::string& name, const std::string& title, TrayMenu& menu,
               bool menu_on_left_click, std::function<void(const TrayIconEvent&)> on_icon);
    ~XEmbedIcon();
    XEmbedIcon(const XEmbedIcon&) = delete;
    XEmbedIcon& operator=(const XEmbedIcon&) = delete;

    void set_picture(GdkPixbuf* pixbuf);
    void set_tooltip(const std::string& tooltip);
    void set_visible(bool visible);

private:
    static int on_press(void* icon, void* event, void* self);
    static int on_release(void* icon, void* event, void* self);
    static void on_popup(void* icon, unsigned button, unsigned time, void* self);
    static void on_embedded(void* icon, void* property, void* self);
    void name_window();
    void report(TrayIconEvent event);

    std::string m_name;
    GtkStatusIcon* m_icon = nullptr;
    TrayMenu& m_menu;
    bool m_menu_on_left_click;
    std::function<void(const TrayIconEvent&)> m_on_icon;
};

}  // namespace harnwick::linux_shell
