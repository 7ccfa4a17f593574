#pragma once
// The tray's menu as one GtkMenu: the XEmbed icon pops it up, and the
// StatusNotifierItem exports the same menu over D-Bus. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"

typedef struct _GtkMenu GtkMenu;
typedef struct _GtkWidget GtkWidget;

namespace harnwick::linux_shell {

class TrayMenu {
public:
    TrayMenu(const std::vector<TrayMenuItem>& items, std::function<void(std::string_view)> on_item);
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    GtkMenu* menu() const { return m_menu; }
    bool has_item(std::string_view id) const;
    bool set_text(std::string_view id, std::string_view text);
    // Opens the menu at the pointer, for `button` pressed at `time`.
    void popup(unsigned button, unsigned time);

private:
    static void on_activate(void* item, void* self);

    GtkMenu* m_menu = nullptr;
    std::map<std::string, GtkWidget*, std::less<>> m_items;
    std::function<void(std::string_view)> m_on_item;
};

}  // namespace harnwick::linux_shell
