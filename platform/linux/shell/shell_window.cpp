#include "platform/linux/shell/shell_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/base/log.h"
#include "platform/linux/shell/g_callback.h"
#include "platform/linux/shell/keyboard_keeper.h"
#include "platform/linux/shell/page_bridge.h"
#include "platform/linux/shell/page_context.h"

namespace harnwick::linux_shell {

namespace {

// Events for a page that never becomes ready are kept up to this many; the
// oldest go first, since each later state event replaces what they said.
constexpr std::size_t k_max_waiting_events = 256;

int logical(double value) { return static_cast<int>(std::lround(value)); }

// The window manager may offer only what the configuration allows.
void limit_functions(GtkWindow* window, const WindowConfig& config) {
    if (config.resizable && config.maximizable && config.minimizable && config.closable) return;
    int functions = GDK_FUNC_MOVE;
    if (config.resizable) functions |= GDK_FUNC_RESIZE;
    if (config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (config.closable) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(window)),
                             static_cast<GdkWMFunction>(functions));
}

// The theme's window background, as an opaque GTK window shows it; a plain
// light grey for a theme that names none.
GdkRGBA theme_background(GtkWidget* window) {
    GdkRGBA colour{0.96, 0.96, 0.96, 1};
    if (gtk_style_context_lookup_color(gtk_widget_get_style_context(window), "theme_bg_color",
                                       &colour))
        colour.alpha = 1;
    return colour;
}

}  // namespace

ShellWindow::ShellWindow(const WindowConfig& config, PageContext& pages, WindowHooks hooks)
    : m_config(config), m_hooks(std::move(hooks)), m_pages(pages) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* widget = GTK_WIDGET(m_window);
    gtk_window_set_title(m_window, config.title.c_str());
    // GTK sizes a window it may not resize by its child's natural size, and
    // a page's is never below its viewport: such a window could grow with
    // its page but never shrink back, nor take the size a monitor's overlay
    // needs. So to GTK every window is resizable and takes the sizes it is
    // given; what the user may not resize loses the window manager's resize
    // function instead (limit_functions).
    gtk_window_set_default_size(m_window, std::max(1, logical(config.width)),
                                std::max(1, logical(config.height)));
    gtk_window_set_resizable(m_window, TRUE);
    gtk_window_set_decorated(m_window, config.decorations);
    gtk_window_set_deletable(m_window, config.closable);
    gtk_window_set_keep_above(m_window, config.always_on_top);
    gtk_window_set_keep_below(m_window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(m_window, config.skip_taskbar);
    gtk_window_set_skip_pager_hint(m_window, config.skip_taskbar);
    gtk_window_set_accept_focus(m_window, config.focusable);
    gtk_window_set_focus_on_map(m_window, config.focus && config.focusable);
    if (config.centered) gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    m_screen = gtk_widget_get_screen(widget);
    if (config.transparent) {
        // The 32-bit visual whether or not the screen is composited now: a
        // window cannot change its visual once it is made, and a compositing
        // manager may start later. Without one the window stays opaque.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(m_screen)) {
            gtk_widget_set_visual(widget, rgba);
            gtk_widget_set_app_paintable(widget, TRUE);
            g_signal_connect(widget, "draw", as_callback(&on_draw), this);
            m_see_through = true;
        }
    }
    // A drop shadow is the window manager's, drawn with its frame, so
    // `shadow` has nothing of its own to turn on or off here; X11 has no
    // protection from screen capture for `content_protected`.
    if (config.visible_on_all_workspaces) gtk_window_stick(m_window);
    if (config.maximized) gtk_window_maximize(m_window);
    if (config.fullscreen) gtk_window_fullscreen(m_window);

    m_view = pages.create_view();
    GtkWidget* view = GTK_WIDGET(m_view);
    if (config.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_view, &clear);
        g_signal_connect(m_screen, "composited-changed", as_callback(&on_composited_changed), this);
        follow_compositing();
    }
    if (!config.drag_drop_enabled) gtk_drag_dest_unset(view);
    gtk_container_add(GTK_CONTAINER(m_window), view);
    gtk_widget_show(view);

    g_signal_connect(m_window, "delete-event", as_callback(&on_delete), this);
    g_signal_connect(m_window, "destroy", as_callback(&on_destroy), this);
    g_signal_connect(m_window, "focus-in-event", as_callback(&on_focus_in), this);
    g_signal_connect(m_window, "focus-out-event", as_callback(&on_focus_out), this);
    g_signal_connect(m_window, "configure-event", as_callback(&on_configure), this);
    g_signal_connect(m_window, "button-press-event", as_callback(&on_button_press), this);
    g_signal_connect(m_window, "grab-broken-event", as_callback(&on_grab_broken), this);
    const std::string signal = "script-message-received::" + std::string(k_bridge_channel);
    g_signal_connect(webkit_web_view_get_user_content_manager(m_view), signal.c_str(),
                     as_callback(&on_message), this);
    g_signal_connect(m_view, "decide-policy", as_callback(&on_decide_policy), this);
    g_signal_connect(m_view, "load-changed", as_callback(&on_load_changed), this);
    g_signal_connect(m_view, "web-process-terminated", as_callback(&on_process_gone), this);
    g_signal_connect(m_view, "context-menu", as_callback(&on_context_menu), this);
    g_signal_connect(m_view, "create", as_callback(&on_create), this);
    g_signal_connect(m_view, "permission-request", as_callback(&on_permission), this);

    // Realized now, so that a hidden window has its X window (and handle)
    // and its page loads before it is first shown.
    gtk_widget_realize(widget);
    limit_functions(m_window, config);
    m_xid = static_cast<NativeWindow>(gdk_x11_window_get_xid(gtk_widget_get_window(widget)));
    if (config.focusable)
        m_keeper = std::make_unique<KeyboardKeeper>(m_window, [this] { focus(); });
    // GTK's focus-on-map only lets the window manager give the focus, and
    // openbox does not give it to a new window that nothing the user did
    // started: the window would show with the keyboard left with the window
    // manager. So a window that takes the focus at creation asks for it once
    // it is mapped, as bringing it forward does.
    if (config.visible && config.focus && config.focusable)
        m_map_handler = g_signal_connect(m_window, "map-event", as_callback(&on_first_map), this);
    if (config.visible) gtk_widget_show(widget);
    pages.load(m_view, page_address(config.page));
}

ShellWindow::~ShellWindow() {
    g_signal_handlers_disconnect_by_data(m_screen, this);
    m_keeper.reset();
    if (m_destroyed) return;
    m_destroyed = true;
    release_keyboard();
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(m_view), this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(GTK_WIDGET(m_window));
}

std::string ShellWindow::page_uri() const {
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri ? uri : "";
}

void ShellWindow::show() {
    // GTK places a window that shows again by its position policy, so the
    // main window would be centred anew at whatever height it has by then:
    // it goes back to its place instead.
    if (m_home && !visible()) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(m_window, &width, &height);
        move_to(keep_inside(*m_home, height, work_area()));
    }
    gtk_widget_show(GTK_WIDGET(m_window));
}

void ShellWindow::hide() {
    if (m_keeper) m_keeper->stop();
    release_keyboard();
    gtk_widget_hide(GTK_WIDGET(m_window));
}

void ShellWindow::unminimize() { gtk_window_deiconify(m_window); }

void ShellWindow::focus() {
    if (!m_config.focusable) return;
    // A real server time, so that the window manager does not take the
    // request for a stale one and refuse it.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
    const guint32 now = gdk_window ? gdk_x11_get_server_time(gdk_window) : GDK_CURRENT_TIME;
    // Read before the request: the window in front now is the one to keep
    // the keyboard from.
    m_keeper->asked_for_keyboard();
    gtk_window_present_with_time(m_window, now);
}

bool ShellWindow::visible() const { return gtk_widget_get_visible(GTK_WIDGET(m_window)); }

int ShellWindow::scale() const {
    const int factor = gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
    return factor > 0 ? factor : 1;
}

Area ShellWindow::work_area() const {
    GtkWidget* widget = GTK_WIDGET(m_window);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    GdkRectangle area{};
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

void ShellWindow::move_to(Place place) {
    // A window on screen that is already there gets no configure event.
    if (visible() && m_last_x == place.x && m_last_y == place.y) return;
    m_asked = place;
    gtk_window_move(m_window, place.x, place.y);
}

void ShellWindow::move_physical(std::int32_t x, std::int32_t y) {
    const double s = scale();
    const Place place{logical(x / s), logical(y / s)};
    m_home = place;
    move_to(place);
}

void ShellWindow::resize_physical(std::uint32_t width, std::uint32_t height) {
    // A surface covers its monitor whole, panels included.
    const double s = scale();
    gtk_window_resize(m_window, std::max(1, logical(width / s)), std::max(1, logical(height / s)));
}

void ShellWindow::resize_logical(double width, double height) {
    const Area area = work_area();
    int w = std::max(1, logical(width));
    int h = std::max(1, logical(height));
    if (area.width > 0 && area.height > 0) {
        w = std::min(w, area.width);
        h = std::min(h, area.height);
    }
    gtk_window_resize(m_window, w, h);
    // Until the window has a place (before GTK has first placed it), GTK
    // and the window manager place it as it is.
    if (m_home && area.height > 0) move_to(keep_inside(*m_home, h, area));
}

void ShellWindow::begin_drag() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(m_window)));
    int x = 0;
    int y = 0;
    GdkModifierType mask{};
    gdk_window_get_device_position(root, pointer, &x, &y, &mask);
    // The page's message comes a moment after the press: when the button is
    // already up, a drag started now would stick the window to the pointer.
    if ((mask & GDK_BUTTON1_MASK) == 0) return;
    gtk_window_begin_move_drag(m_window, 1, x, y, GDK_CURRENT_TIME);
}

// What a window with an alpha channel leaves unpainted shows through only
// where a compositing manager composes the screen; elsewhere the X server
// shows it black. There the pages take their opaque look.
void ShellWindow::follow_compositing() {
    const bool opaque = !(m_see_through && gdk_screen_is_composited(m_screen));
    if (opaque == m_opaque) return;
    m_opaque = opaque;
    m_pages.set_opaque(m_view, opaque);
    // What the view paints where its page has painted nothing yet.
    GdkRGBA background{0, 0, 0, 0};
    if (opaque) background = theme_background(GTK_WIDGET(m_window));
    webkit_web_view_set_background_color(m_view, &background);
    gtk_widget_queue_draw(GTK_WIDGET(m_window));
    if (!opaque) renew_frames();
}

// WebKit keeps what the page painted in a store that each new frame is
// painted over, not in place of: what the opaque look filled in would stay
// filled once the page is transparent there again. A view of another size
// starts a new store, so the view takes a size one pixel lower for a moment
// and then its own again.
void ShellWindow::renew_frames() {
    GtkWidget* view = GTK_WIDGET(m_view);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(view, &allocation);
    if (!gtk_widget_get_realized(view) || allocation.height < 2) return;
    GtkAllocation lower = allocation;
    lower.height -= 1;
    gtk_widget_size_allocate(view, &lower);
    gtk_widget_queue_resize(view);
}

// A window with an alpha channel keeps whatever its last frame left where
// nothing paints now: when a page's panel shrinks, the strip it gave up would
// still show the old picture. Each frame therefore starts from a clear window;
// one that nothing shows through starts from the theme's window background,
// which is what it shows, rather than black, until its page has painted.
int ShellWindow::on_draw(void* widget, void* cairo, void* data) {
    auto* cr = static_cast<cairo_t*>(cairo);
    if (static_cast<ShellWindow*>(data)->m_opaque) {
        auto* window = static_cast<GtkWidget*>(widget);
        gtk_render_background(gtk_widget_get_style_context(window), cr, 0, 0,
                              gtk_widget_get_allocated_width(window),
                              gtk_widget_get_allocated_height(window));
        return FALSE;
    }
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

void ShellWindow::on_composited_changed(void*, void* data) {
    static_cast<ShellWindow*>(data)->follow_compositing();
}

void ShellWindow::grab_keyboard(bool on) {
    if (!on) {
        release_keyboard();
        return;
    }
    // A page may keep the keys its window has, never take them from another.
    if (m_grabbed || !m_config.focusable || !visible() || !gtk_window_is_active(m_window)) return;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!window) return;
    // The pointer too, with the keyboard: a click on another program's
    // window would otherwise leave the keys coming here while the user types
    // there. Presses on the program's own windows go where they would have.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(m_window)));
    m_grabbed = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr,
                              nullptr, nullptr) == GDK_GRAB_SUCCESS;
}

void ShellWindow::release_keyboard() {
    if (!std::exchange(m_grabbed, false)) return;
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(m_window))));
}

void ShellWindow::press_right_arrow() {
    GtkWidget* widget = GTK_WIDGET(m_window);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !visible() || !gtk_window_is_active(m_window)) return;
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Right,
                                           &keys, &count) ||
        count == 0) {
        g_free(keys);
        return;
    }
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    // Queued behind the events GDK already holds, as the key's own would be:
    // the digit that made the hour goes first.
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_Right;
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
        gdk_event_set_device(event, keyboard);
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
    g_free(keys);
}

void ShellWindow::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ShellWindow::deliver_event(std::string script) {
    if (m_ready) {
        evaluate(script);
        return;
    }
    if (m_waiting_events.size() >= k_max_waiting_events) {
        m_waiting_events.pop_front();
        if (!m_dropped_logged) {
            m_dropped_logged = true;
            log_line("events", "the page of window " + m_config.label +
                                   " is not ready; dropping its oldest events");
        }
    }
    m_waiting_events.push_back(std::move(script));
}

void ShellWindow::deliver_reply(const std::string& script) {
    // Not held back like events: a page calls while its script still runs,
    // before it is ready for events. A reply meant for a document that has
    // since been replaced finds no call of its mark and is dropped there.
    evaluate(script);
}

void ShellWindow::page_ready() {
    m_ready = true;
    while (!m_waiting_events.empty()) {
        evaluate(m_waiting_events.front());
        m_waiting_events.pop_front();
    }
}

void ShellWindow::send_event(WindowEvent::Kind kind) {
    WindowEvent event{kind, false};
    if (m_hooks.on_event) m_hooks.on_event(*this, event);
}

int ShellWindow::on_delete(void*, void*, void* data) {
    auto* self = static_cast<ShellWindow*>(data);
    WindowEvent event{WindowEvent::Kind::close_requested, false};
    if (self->m_hooks.on_event) self->m_hooks.on_event(*self, event);
    return event.prevent_close ? TRUE : FALSE;
}

void ShellWindow::on_destroy(void*, void* data) {
    auto* self = static_cast<ShellWindow*>(data);
    if (self->m_destroyed) return;
    self->m_destroyed = true;
    g_signal_handlers_disconnect_by_data(self->m_screen, self);
    if (self->m_keeper) self->m_keeper->stop();
    self->release_keyboard();
    if (self->m_hooks.on_destroyed) self->m_hooks.on_destroyed(*self);
}

int ShellWindow::on_first_map(void* widget, void*, void* data) {
    auto* self = static_cast<ShellWindow*>(data);
    g_signal_handler_disconnect(widget, std::exchange(self->m_map_handler, 0));
    // Hidden again before the map came (a start at login): it stays hidden.
    if (self->visible()) self->focus();
    return FALSE;
}

int ShellWindow::on_focus_in(void*, void*, void* data) {
    static_cast<ShellWindow*>(data)->send_event(WindowEvent::Kind::focused);
    return FALSE;
}

int ShellWindow::on_focus_out(void*, void*, void* data) {
    static_cast<ShellWindow*>(data)->send_event(WindowEvent::Kind::unfocused);
    return FALSE;
}

int ShellWindow::on_configure(void*, void* event, void* data) {
    auto* self = static_cast<ShellWindow*>(data);
    const auto* configure = static_cast<GdkEventConfigure*>(event);
    const bool moved = configure->x != self->m_last_x || configure->y != self->m_last_y;
    const bool resized = configure->width != self->m_last_width ||
                         configure->height != self->m_last_height;
    self->m_last_x = configure->x;
    self->m_last_y = configure->y;
    self->m_last_width = configure->width;
    self->m_last_height = configure->height;
    // A move the program asked for (or what the window manager made of it)
    // keeps the window's place; any other is a new place.
    const Place at{configure->x, configure->y};
    if (self->m_asked && (moved || *self->m_asked == at)) {
        self->m_asked.reset();
    } else if (moved && self->visible()) {
        self->m_home = at;
    }
    if (moved) self->send_event(WindowEvent::Kind::moved);
    if (resized) self->send_event(WindowEvent::Kind::resized);
    return FALSE;
}

int ShellWindow::on_button_press(void*, void* event, void* data) {
    auto* self = static_cast<ShellWindow*>(data);
    if (!self->m_grabbed) return FALSE;
    // While the window holds the pointer, a press outside it comes here:
    // the user has gone elsewhere. The page loses the focus, and with it
    // whatever it was recording.
    const auto* press = static_cast<const GdkEventButton*>(event);
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(self->m_window));
    const bool outside = press->window != window || press->x < 0 || press->y < 0 ||
                         press->x >= gdk_window_get_width(window) ||
                         press->y >= gdk_window_get_height(window);
    if (!outside) return FALSE;
    self->release_keyboard();
    gtk_window_set_focus(self->m_window, nullptr);
    return TRUE;
}

int ShellWindow::on_grab_broken(void*, void*, void* data) {
    // Another grab or the window's unmapping ended it.
    static_cast<ShellWindow*>(data)->m_grabbed = false;
    return FALSE;
}

void ShellWindow::on_message(void*, void* result, void* data) {
    auto* self = static_cast<ShellWindow*>(data);
    JSCValue* value =
        webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
    // Only texts are the bridge's; anything else is refused as malformed.
    // The text is read with its length: as a C string it would end at a NUL
    // inside it, and a whole message followed by a NUL and anything at all
    // would read as that message alone. The reader refuses the NUL.
    std::string text;
    if (jsc_value_is_string(value)) {
        if (GBytes* bytes = jsc_value_to_string_as_bytes(value)) {
            gsize size = 0;
            const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            if (start) text.assign(start, size);
            g_bytes_unref(bytes);
        }
    }
    if (self->m_hooks.on_message) self->m_hooks.on_message(*self, text);
}

int ShellWindow::on_decide_policy(void*, void* decision, int type, void*) {
    switch (static_cast<WebKitPolicyDecisionType>(type)) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(navigation);
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri && is_program_page(uri)) {
                webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
            } else {
                webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // Links that ask for a window go to the opener, or nowhere.
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            return TRUE;
        default: return FALSE;
    }
}

void ShellWindow::on_load_changed(void*, int event, void* data) {
    // A new document has no listeners yet: events wait for it to say ready.
    // Nor does it record keys: the keyboard goes back to everyone.
    if (static_cast<WebKitLoadEvent>(event) == WEBKIT_LOAD_STARTED) {
        auto* self = static_cast<ShellWindow*>(data);
        self->m_ready = false;
        self->release_keyboard();
    }
}

void ShellWindow::on_process_gone(void*, int reason, void* data) {
    auto* self = static_cast<ShellWindow*>(data);
    self->m_ready = false;
    self->release_keyboard();
    log_line("pages", "the page of window " + self->m_config.label + " stopped (" +
                          std::to_string(reason) + "); loading it again");
    self->m_pages.reload(self->m_view, page_address(self->m_config.page));
}

int ShellWindow::on_context_menu(void*, void*, void*, void*, void*) {
    return TRUE;  // no context menu: the pages are the program's own panels
}

void* ShellWindow::on_create(void*, void*, void*) {
    return nullptr;  // pages never open windows of their own
}

int ShellWindow::on_permission(void*, void* request, void*) {
    webkit_permission_request_deny(static_cast<WebKitPermissionRequest*>(request));
    return TRUE;
}

}  // namespace harnwick::linux_shell
