#pragma once
// One window of the program: a GTK top-level holding a web view of its page,
// made from a WindowConfig. Its events go to the shell's hooks; replies and
// events for its page are evaluated in the view, events held back until the
// page has said that it is ready for them. Main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform.h"
#include "app/shell.h"
#include "app/window_config.h"
#include "platform/linux/shell/window_place.h"

typedef struct _GdkScreen GdkScreen;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace harnwick::linux_shell {

class KeyboardKeeper;
class PageContext;
class ShellWindow;

struct WindowHooks {
    // Every window event; a close request may be prevented.
    std::function<void(ShellWindow&, WindowEvent&)> on_event;
    // A text posted on the bridge's channel by the window's page.
    std::function<void(ShellWindow&, std::string_view text)> on_message;
    // The window was closed for good.
    std::function<void(ShellWindow&)> on_destroyed;
};

class ShellWindow {
public:
    ShellWindow(const WindowConfig& config, PageContext& pages, WindowHooks hooks);
    ~ShellWindow();
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    const std::string& label() const { return m_config.label; }
    NativeWindow native_handle() const { return m_xid; }
    WebKitWebView* view() const { return m_view; }
    GtkWindow* window() const { return m_window; }
    // The address of the document the view shows now.
    std::string page_uri() const;

    void show();
    void hide();
    void unminimize();
    // Gives the window the keyboard focus, unless it may never have it.
    void focus();
    bool visible() const;
    void move_physical(std::int32_t x, std::int32_t y);
    void resize_physical(std::uint32_t width, std::uint32_t height);
    // The size its page asks for: never larger than the work area of its
    // monitor, and kept inside it (window_place.h).
    void resize_logical(double width, double height);
    // Starts moving the window with the pointer while its main button is down.
    void begin_drag();
    // Holds the keyboard (and the pointer) for the window while `on`, for a
    // page that records key combinations: a combination another program
    // holds as its shortcut then comes to the page. Only the window that has
    // the keyboard takes it. It lets go when asked, when the window hides or
    // its page goes, and at a click outside the window, which also takes the
    // focus from the page.
    void grab_keyboard(bool on);
    // Presses and releases the Right arrow key in the page, as the keyboard
    // would: for the page's time fields (page_scripts/time_fields.js).
    void press_right_arrow();

    // Runs `script` in the page once it is ready, in the order given.
    void deliver_event(std::string script);
    // Runs `script` in the page now, ready or not.
    void deliver_reply(const std::string& script);
    void page_ready();
    bool is_ready() const { return m_ready; }

private:
    static int on_delete(void* widget, void* event, void* self);
    static void on_destroy(void* widget, void* self);
    static int on_first_map(void* widget, void* event, void* self);
    static int on_focus_in(void* widget, void* event, void* self);
    static int on_focus_out(void* widget, void* event, void* self);
    static int on_configure(void* widget, void* event, void* self);
    static int on_button_press(void* widget, void* event, void* self);
    static int on_grab_broken(void* widget, void* event, void* self);
    static void on_message(void* manager, void* result, void* self);
    static int on_decide_policy(void* view, void* decision, int type, void* self);
    static void on_load_changed(void* view, int event, void* self);
    static void on_process_gone(void* view, int reason, void* self);
    static int on_context_menu(void* view, void* menu, void* event, void* hit, void* self);
    static void* on_create(void* view, void* action, void* self);
    static int on_permission(void* view, void* request, void* self);
    static int on_draw(void* widget, void* cairo, void* self);
    static void on_composited_changed(void* screen, void* self);
    void follow_compositing();
    void renew_frames();
    void send_event(WindowEvent::Kind kind);
    void release_keyboard();
    void evaluate(const std::string& script);
    int scale() const;
    Area work_area() const;
    void move_to(Place place);

    WindowConfig m_config;
    WindowHooks m_hooks;
    PageContext& m_pages;
    GtkWindow* m_window = nullptr;
    GdkScreen* m_screen = nullptr;
    WebKitWebView* m_view = nullptr;
    NativeWindow m_xid = 0;
    std::unique_ptr<KeyboardKeeper> m_keeper;  // for a window that may take the keyboard
    bool m_ready = false;
    bool m_destroyed = false;
    bool m_see_through = false;  // an alpha channel, shown where the screen is composited
    bool m_opaque = false;       // the pages' opaque look is on
    bool m_grabbed = false;      // the keyboard and the pointer, for the page
    unsigned long m_map_handler = 0;
    std::deque<std::string> m_waiting_events;
    bool m_dropped_logged = false;
    int m_last_x = 0;
    int m_last_y = 0;
    int m_last_width = 0;
    int m_last_height = 0;
    // Where the window was put: centred by GTK, moved by the user or the
    // program. A move the window makes to stay inside the work area is not
    // its place, and it goes back there when it can.
    std::optional<Place> m_home;
    // A move asked for whose configure event has not come yet.
    std::optional<Place> m_asked;
};

}  // namespace harnwick::linux_shell
