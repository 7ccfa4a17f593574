#pragma once
// The tray icon as a StatusNotifierItem of our own over GDBus: it owns a name
// org.kde.StatusNotifierItem-PID-N, exports the item with its picture as a
// pixmap, its tooltip and its menu (the tray's GtkMenu through dbusmenu),
// and registers with the StatusNotifierWatcher. It says whether a host
// shows it: only once a watcher has taken its registration and says it has a
// host; until then (no watcher, no host, a registration refused or not yet
// answered) the tray keeps the XEmbed icon. Main thread only.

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
    struct Call;
    void set_hosted(bool hosted);
    void on_watcher(bool present);
    void on_host_signal();
    void register_with_watcher();
    void on_registered(bool accepted);
    void retry_later();
    void stop_retrying();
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
    unsigned m_retry = 0;  // the timer of the next registration, 0 for none
    int m_retries = 0;     // registrations tried again since the last success
    // Grows whenever what the watcher was told stops holding (another
    // watcher, or our name lost): an answer to a call from before is dropped.
    unsigned m_watcher_serial = 0;
    bool m_name_owned = false;
    bool m_watcher_present = false;
    bool m_registering = false;
    bool m_registered = false;  // with the watcher there now
    bool m_hosted = false;
    bool m_decided = false;
};

}  // namespace harnwick::linux_shell
