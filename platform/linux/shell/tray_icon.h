#pragma once
// One tray icon of the program. It is a StatusNotifierItem once a watcher on
// the session bus has taken it and has a host (left click through Activate,
// the menu over dbusmenu, picture and tooltip as properties), and an XEmbed
// status icon otherwise, switching when a watcher or host comes or goes. Both show the same menu,
// picture and tooltip. Main thread only. TrayRegistry keeps a shell's
// icons by id.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GdkPixbuf GdkPixbuf;

namespace harnwick::linux_shell {

class TrayMenu;
class SniItem;
class XEmbedIcon;

class TrayIcon {
public:
    // `picture` is the first picture, whose reference the tray takes.
    // `app_name` names the item and the icon window, `title` is what a host
    // shows as its name. Nothing shows before `attach_bus`.
    TrayIcon(TrayConfig config, GdkPixbuf* picture, int serial, std::string app_name,
             std::string title);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The session bus, or null when there is none: the tray then shows as an
    // XEmbed icon at once.
    void attach_bus(GDBusConnection* bus);

    const std::string& id() const { return m_config.id; }
    const std::vector<TrayMenuItem>& menu_items() const { return m_config.menu; }
    bool has_item(std::string_view item_id) const;
    bool set_item_text(std::string_view item_id, std::string_view text);
    void set_picture(GdkPixbuf* picture);  // takes the reference
    void set_tooltip(std::string tooltip);

    // "sni" or "xembed" once decided; empty before.
    std::string_view route() const { return m_route; }

private:
    void use_xembed(bool xembed);
    void report(const TrayIconEvent& event);

    TrayConfig m_config;
    std::string m_app_name;
    std::string m_title;
    GdkPixbuf* m_picture = nullptr;
    std::string m_tooltip;
    std::unique_ptr<TrayMenu> m_menu;
    std::unique_ptr<SniItem> m_sni;
    std::unique_ptr<XEmbedIcon> m_xembed;
    std::string m_route;
    int m_serial = 0;
};

// A shell's tray icons by id. The icons are the main thread's; which ids and
// menu items there are may be asked from any thread, so that a call naming
// one that does not exist fails at once instead of waiting for the main
// thread.
class TrayRegistry {
public:
    // --- main thread ---
    TrayIcon* find(std::string_view id);
    std::size_t size() const { return m_icons.size(); }
    // Keeps `icon` under its id, which no icon here may have.
    void add(std::unique_ptr<TrayIcon> icon);
    void attach_bus(GDBusConnection* bus);
    void clear();

    // --- any thread ---
    bool contains(std::string_view id) const;
    // The id of the icon whose menu has the item `item_id`.
    std::optional<std::string> icon_with_item(std::string_view item_id) const;

private:
    std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> m_icons;
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_ids;
    std::map<std::string, std::string, std::less<>> m_menu_items;  // item id -> icon id
};

}  // namespace harnwick::linux_shell
