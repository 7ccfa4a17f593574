/*
 * Builds the tray's GtkMenu from the configured items and tags each non-separator widget with its
 * item id as object data. Every such widget's "activate" comes back through on_activate, which
 * reads that tag and passes the id to the owner's callback. Items with a non-empty id are also
 * kept in m_items, so they can be found and relabelled.
 */
#include "platform/linux/shell/tray_menu.h"

#include <gtk/gtk.h>

#include "platform/linux/shell/g_callback.h"

namespace harnwick::linux_shell {

namespace {

// The object data key under which each item widget keeps its own copy of its id.
constexpr const char* k_item_id = "harnwick-item-id";

}  // namespace

TrayMenu::TrayMenu(const std::vector<TrayMenuItem>& items,
                   std::function<void(std::string_view)> on_item)
    : m_on_item(std::move(on_item)) {
    m_menu = GTK_MENU(gtk_menu_new());
    // Sinking the floating reference makes the menu ours until the destructor, whoever else
    // attaches it.
    g_object_ref_sink(m_menu);
    for (const TrayMenuItem& item : items) {
        GtkWidget* widget = nullptr;
        if (item.separator) {
            widget = gtk_separator_menu_item_new();
        } else {
            // Labels are shown as written: no mnemonics in the program's texts.
            widget = gtk_menu_item_new_with_label(item.text.c_str());
            gtk_widget_set_sensitive(widget, item.enabled);
            // The widget owns this copy and frees it when destroyed; an empty id is stored too, so
            // such an item reports "".
            g_object_set_data_full(G_OBJECT(widget), k_item_id, g_strdup(item.id.c_str()), g_free);
            g_signal_connect(widget, "activate", as_callback(&on_activate), this);
            if (!item.id.empty()) m_items.emplace(item.id, widget);
        }
        gtk_widget_show(widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), widget);
    }
}

TrayMenu::~TrayMenu() {
    // Handlers carrying this pointer are cut from the listed items before the menu goes away.
    for (const auto& [id, widget] : m_items) g_signal_handlers_disconnect_by_data(widget, this);
    gtk_widget_destroy(GTK_WIDGET(m_menu));
    // Drops the reference taken by g_object_ref_sink in the constructor.
    g_object_unref(m_menu);
}

bool TrayMenu::has_item(std::string_view id) const { return m_items.find(id) != m_items.end(); }

bool TrayMenu::set_text(std::string_view id, std::string_view text) {
    const auto it = m_items.find(id);
    if (it == m_items.end()) return false;
    // The copy supplies the terminating null that a string_view need not have.
    gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), std::string(text).c_str());
    return true;
}

void TrayMenu::popup(unsigned button, unsigned time) {
    // Without a triggering event in hand (a D-Bus call, a status icon's
    // signal), the menu is placed at the pointer the older way.
    gtk_menu_popup(m_menu, nullptr, nullptr, nullptr, nullptr, button, time);
}

void TrayMenu::on_activate(void* item, void* data) {
    auto* self = static_cast<TrayMenu*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), k_item_id));
    // The id is read from the widget that fired, not from m_items.
    if (id && self->m_on_item) self->m_on_item(id);
}

}  // namespace harnwick::linux_shell
