#pragma once
// The tray icon as a StatusNotifierItem of our own over GDBus: it owns a name
// org.kde.StatusNotifierItem-PID-N, exports the item with its picture as a
// pixmap, its tooltip and its menu (the tray's GtkMenu through dbusmenu),
// and registers with the StatusNotifierWatcher. It says whether a host
// shows it: with no watcher, no host or a refused registration the tray
// falls back to the XEmbed icon. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/shell/png_image.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;
typedef struct _GtkMenu GtkMenu;
typedef struct _DbusmenuServer DbusmenuServer;

namespace harnwick::linux_shell {

struct SniCallbacks {
    std::function<void()> activate;            // primary click (left)
    std::function<void()> secondary_activate;  // middle click
    std::function<void()> context_menu;        // a host that wants the item to open its menu
    std::function<void(bool hosted)> hosted_changed;
};

class SniItem {
public:
    SniItem(GDBusConnection* bus, int serial, std::string id, std::string title, GtkMenu* menu,
            SniCallbacks callbacks);
    ~SniItem();
    SniItem(const SniItem&) = delete;
    SniItem& operator=(const SniItem&) = delete;

    void set_picture(ArgbPixmap pixmap);
    void set_tooltip(std::string tooltip);
    bool hosted() const { return m_hosted; }
    const std::string& bus_name() const { return m_name; }

    // GDBus hooks; not for other callers.
    void handle_call(const char* method, void* parameters, void* invocation);
    void* property(const char* name);

private:
    void set_hosted(bool hosted);
    void on_watcher(bool present);
    void register_with_watcher();
    void ask_host();
    void emit(const char* signal);

    GDBusConnection* m_bus = nullptr;
    std::string m_name;
    std::string m_id;
    std::string m_title;
    std::string m_tooltip;
    ArgbPixmap m_pixmap;
    SniCallbacks m_callbacks;
    DbusmenuServer* m_menu_server = nullptr;
    GCancellable* m_cancel = nullptr;
    unsigned m_object = 0;
    unsigned m_owner = 0;
    unsigned m_watch = 0;
    unsigned m_host_signals[2] = {0, 0};
    bool m_name_owned = false;
    bool m_watcher_present = false;
    bool m_hosted = false;
    bool m_decided = false;
};

}  // namespace harnwick::linux_shell
