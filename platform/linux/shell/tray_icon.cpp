/*
 * Builds one tray icon's menu when constructed and, once a bus is attached, an SniItem that
 * reports whether a host shows it. An XEmbed icon is made only when there is no bus or no host,
 * and is kept afterwards, hidden or shown as hosting changes. The picture and tooltip are held
 * here and pushed to whichever of the two exist. TrayRegistry owns the icons by id and keeps
 * copies of the ids and menu item ids under a mutex, for other threads.
 */
#include "platform/linux/shell/tray_icon.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "platform/linux/shell/sni_item.h"
#include "platform/linux/shell/tray_menu.h"
#include "platform/linux/shell/xembed_icon.h"

namespace harnwick::linux_shell {

TrayIcon::TrayIcon(TrayConfig config, GdkPixbuf* picture, int serial, std::string app_name,
                   std::string title)
    : m_config(std::move(config)),
      m_app_name(std::move(app_name)),
      m_title(std::move(title)),
      m_picture(picture),
      m_tooltip(m_config.tooltip),
      m_serial(serial) {
    // Menu choices go to the config's handler by item id; an empty handler drops them.
    m_menu = std::make_unique<TrayMenu>(m_config.menu, [this](std::string_view item) {
        if (m_config.on_menu) m_config.on_menu(item);
    });
}

void TrayIcon::attach_bus(GDBusConnection* bus) {
    // A second call does nothing once either route exists, so the tray is never built twice.
    if (m_sni || m_xembed) return;
    if (!bus) {
        use_xembed(true);
        return;
    }
    SniCallbacks callbacks;
    // Hosts differ on whether they call Activate on the press or the
    // release; either way it is one finished left click.
    callbacks.activate = [this] {
        report({TrayIconEvent::Kind::click, TrayIconEvent::Button::left,
                TrayIconEvent::ButtonState::up});
    };
    callbacks.secondary_activate = [this] {
        report({TrayIconEvent::Kind::click, TrayIconEvent::Button::middle,
                TrayIconEvent::ButtonState::up});
    };
    // No triggering event comes with the D-Bus call, so the menu opens for no button at the
    // current time.
    callbacks.context_menu = [this] { m_menu->popup(0, GDK_CURRENT_TIME); };
    // The SniItem stays alive whichever way this goes, so a host that comes later takes over and
    // hides the XEmbed icon again.
    callbacks.hosted_changed = [this](bool hosted) { use_xembed(!hosted); };
    // The item's id joins the program name and the icon id, e.g. "notes" and "main" give
    // "notes-main"; the XEmbed window gets "notes-tray-main".
    m_sni = std::make_unique<SniItem>(bus, m_serial, fmt::format("{}-{}", m_app_name, m_config.id),
                                      m_title, m_menu->menu(), std::move(callbacks));
    m_sni->set_picture(argb_pixmap(m_picture));
    m_sni->set_tooltip(m_tooltip);
}

// Both icons were handed the menu, so they go before it; the picture's reference goes last.
TrayIcon::~TrayIcon() {
    m_xembed.reset();
    m_sni.reset();
    m_menu.reset();
    if (m_picture) g_object_unref(m_picture);
}

// The route records the latest choice even when nothing has to be hidden.
void TrayIcon::use_xembed(bool xembed) {
    m_route = xembed ? "xembed" : "sni";
    if (!xembed) {
        if (m_xembed) m_xembed->set_visible(false);
        return;
    }
    // Made on first need only; afterwards it is shown or hidden but not rebuilt.
    if (!m_xembed) {
        m_xembed =
            std::make_unique<XEmbedIcon>(fmt::format("{}-tray-{}", m_app_name, m_config.id),
                                         m_title, *m_menu, m_config.menu_on_left_click,
                                         [this](const TrayIconEvent& event) { report(event); });
        m_xembed->set_picture(m_picture);
        m_xembed->set_tooltip(m_tooltip);
    }
    m_xembed->set_visible(true);
}

void TrayIcon::report(const TrayIconEvent& event) {
    if (m_config.on_icon) m_config.on_icon(event);
}

bool TrayIcon::has_item(std::string_view item_id) const { return m_menu->has_item(item_id); }

bool TrayIcon::set_item_text(std::string_view item_id, std::string_view text) {
    return m_menu->set_text(item_id, text);
}

// The new picture's reference is taken over and the old one released; the SNI side gets a fresh
// pixmap conversion.
void TrayIcon::set_picture(GdkPixbuf* picture) {
    if (m_picture) g_object_unref(m_picture);
    m_picture = picture;
    if (m_sni) m_sni->set_picture(argb_pixmap(m_picture));
    if (m_xembed) m_xembed->set_picture(m_picture);
}

void TrayIcon::set_tooltip(std::string tooltip) {
    m_tooltip = std::move(tooltip);
    if (m_sni) m_sni->set_tooltip(m_tooltip);
    if (m_xembed) m_xembed->set_tooltip(m_tooltip);
}

TrayIcon* TrayRegistry::find(std::string_view id) {
    const auto it = m_icons.find(id);
    return it == m_icons.end() ? nullptr : it->second.get();
}

void TrayRegistry::add(std::unique_ptr<TrayIcon> icon) {
    // The id is copied before `icon` is moved into the map.
    const std::string id = icon->id();
    std::vector<std::string> items;
    // Separators and items without an id cannot be named by a caller, so they are not listed.
    for (const TrayMenuItem& item : icon->menu_items())
        if (!item.separator && !item.id.empty()) items.push_back(item.id);
    // The icons themselves belong to the main thread and need no lock; only the id copies do.
    m_icons.emplace(id, std::move(icon));
    std::lock_guard lock(m_mutex);
    m_ids.insert(id);
    // When two icons share an item id, emplace keeps the first icon's.
    for (const std::string& item : items) m_menu_items.emplace(item, id);
}

void TrayRegistry::attach_bus(GDBusConnection* bus) {
    for (auto& [id, icon] : m_icons) icon->attach_bus(bus);
}

// The icons are destroyed first, then the lookups other threads use.
void TrayRegistry::clear() {
    m_icons.clear();
    std::lock_guard lock(m_mutex);
    m_ids.clear();
    m_menu_items.clear();
}

bool TrayRegistry::contains(std::string_view id) const {
    std::lock_guard lock(m_mutex);
    return m_ids.contains(id);
}

std::optional<std::string> TrayRegistry::icon_with_item(std::string_view item_id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_menu_items.find(item_id);
    if (it == m_menu_items.end()) return std::nullopt;
    // The id is copied out while the lock is still held.
    return it->second;
}

}  // namespace harnwick::linux_shell
