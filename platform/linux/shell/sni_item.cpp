/*
 * Publishes a tray item on D-Bus as a StatusNotifierItem: the constructor exports the item object,
 * serves the given GTK menu through a dbusmenu server, owns a bus name made unique by process id
 * and `serial`, watches the watcher's name and listens for its host signals. Registration with the
 * watcher happens only once the name is owned and a watcher is present, whichever comes last, and
 * a refused attempt is retried on a doubling timer. Once accepted, the watcher is asked whether a
 * host is registered, and `hosted_changed` hears the outcome. `m_watcher_serial` grows at each
 * change of watcher or name, so answers meant for an earlier watcher are dropped.
 */
#include "platform/linux/shell/sni_item.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

namespace harnwick::linux_shell {

namespace {

constexpr const char* k_item_path = "/StatusNotifierItem";
constexpr const char* k_item_interface = "org.kde.StatusNotifierItem";
constexpr const char* k_menu_path = "/MenuBar";
// The watcher's well-known name: its presence is watched, registration and the host query are sent
// to it, and only its host signals are heard.
constexpr const char* k_watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* k_watcher_path = "/StatusNotifierWatcher";
constexpr const char* k_watcher_interface = "org.kde.StatusNotifierWatcher";
// A watcher that does not answer in this time is taken for none.
constexpr int k_call_ms = 2000;
// A watcher may own its name a moment before it exports its object (panels
// do at login), and a registration in that gap fails. It is tried again
// after these waits, doubling up to the longest, and after the last only
// when the watcher changes or says a host has come.
constexpr unsigned k_first_retry_ms = 250;
// With k_retries at 8 the waits are 250, 500, 1000, 2000, then 4000 ms four times, because 250 <<
// 4 is already 4000 and larger shifts are capped.
constexpr unsigned k_longest_retry_ms = 4000;
constexpr int k_retries = 8;

// Only what is declared here reaches the vtable; every property is read-only, so the vtable has no
// setter.
constexpr const char* k_introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Parsed once, on the first call, and kept for the life of the process; the node holds the single
// interface.
GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(k_introspection, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

// Builds the a(iiay) list hosts read icons from: one entry for a pixmap with a positive width, an
// empty list for null or a zero width.
GVariant* pixmaps(const ArgbPixmap* pixmap) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (pixmap && pixmap->width > 0) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap->bytes.data(),
                                                    pixmap->bytes.size(), 1);
        // "@ay" takes the ready byte array as it is, and the builder consumes its floating
        // reference.
        g_variant_builder_add(&builder, "(ii@ay)", pixmap->width, pixmap->height, bytes);
    }
    return g_variant_builder_end(&builder);
}

// m_cancel is cancelled only in the destructor, so a cancelled reply means the item is gone and
// its callback must not touch it.
bool cancelled(GError* error) {
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<SniItem*>(data)->handle_call(method, parameters, invocation);
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* name, GError**, gpointer data) {
    // Each call returns a new floating variant, which GDBus takes over as the property's value.
    return static_cast<GVariant*>(static_cast<SniItem*>(data)->property(name));
}

const GDBusInterfaceVTable k_vtable = {method_call, get_property, nullptr, {}};

}  // namespace

// What an answer from the watcher carries back: the item, and which watcher
// it asked.
struct SniItem::Call {
    // Not owned: the callback uses it only after checking for cancellation, which the destructor
    // guarantees first.
    SniItem* self;
    // The serial at the time of the call; a reply whose serial no longer matches belongs to an
    // older watcher.
    unsigned watcher_serial;
};

SniItem::SniItem(GDBusConnection* bus, int serial, std::string id, std::string title, GtkMenu* menu,
                 SniCallbacks callbacks)
    : m_bus(G_DBUS_CONNECTION(g_object_ref(bus))),
      m_name(fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), serial)),
      m_id(std::move(id)),
      m_title(std::move(title)),
      m_callbacks(std::move(callbacks)) {
    m_cancel = g_cancellable_new();
    GError* error = nullptr;
    m_object = g_dbus_connection_register_object(m_bus, k_item_path, interface_info(), &k_vtable,
                                                 this, nullptr, &error);
    // On failure m_object stays 0, and emit then sends no signals.
    if (error) g_error_free(error);

    m_menu_server = dbusmenu_server_new(k_menu_path);
    DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(GTK_WIDGET(menu));
    dbusmenu_server_set_root(m_menu_server, root);
    // The server now holds the root, so the reference returned by the parse is released here.
    g_object_unref(root);

    // DO_NOT_QUEUE: if the name is already taken, the lost callback runs instead of waiting in
    // line for it.
    m_owner = g_bus_own_name_on_connection(
        m_bus, m_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<SniItem*>(data);
            self->m_name_owned = true;
            self->register_with_watcher();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<SniItem*>(data);
            // Losing the name voids any call in flight and any pending retry; the item counts as
            // unhosted until the name is owned again.
            ++self->m_watcher_serial;
            self->m_name_owned = false;
            self->m_registering = false;
            self->m_registered = false;
            self->stop_retrying();
            self->set_hosted(false);
        },
        this, nullptr);
    m_watch = g_bus_watch_name_on_connection(
        m_bus, k_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            static_cast<SniItem*>(data)->on_watcher(true);
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<SniItem*>(data)->on_watcher(false);
        },
        this, nullptr);
    // A host may come or go while the item lives; each says so on the watcher.
    const char* signals[2] = {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"};
    // Subscribed by the watcher's name as sender, so these signals keep arriving across a restart
    // of the watcher.
    for (int i = 0; i < 2; ++i) {
        m_host_signals[i] = g_dbus_connection_signal_subscribe(
            m_bus, k_watcher_name, k_watcher_interface, signals[i], k_watcher_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               gpointer data) { static_cast<SniItem*>(data)->on_host_signal(); },
            this, nullptr);
    }
}

SniItem::~SniItem() {
    // The retry timer and the pending calls refer to `this`: the timer is removed and the calls
    // cancelled before the rest is torn down.
    stop_retrying();
    g_cancellable_cancel(m_cancel);
    for (const unsigned id : m_host_signals)
        if (id) g_dbus_connection_signal_unsubscribe(m_bus, id);
    if (m_watch) g_bus_unwatch_name(m_watch);
    if (m_owner) g_bus_unown_name(m_owner);
    if (m_object) g_dbus_connection_unregister_object(m_bus, m_object);
    if (m_menu_server) g_object_unref(m_menu_server);
    g_object_unref(m_cancel);
    g_object_unref(m_bus);
}

void SniItem::set_picture(ArgbPixmap pixmap) {
    m_pixmap = std::move(pixmap);
    // Hosts read IconPixmap again when this signal arrives.
    emit("NewIcon");
}

void SniItem::set_tooltip(std::string tooltip) {
    m_tooltip = std::move(tooltip);
    emit("NewToolTip");
}

void SniItem::emit(const char* signal) {
    if (!m_object) return;
    g_dbus_connection_emit_signal(m_bus, nullptr, k_item_path, k_item_interface, signal, nullptr,
                                  nullptr);
}

// Every method gets an empty reply; x, y and the scroll arguments are ignored, and Scroll does
// nothing.
void SniItem::handle_call(const char* method, void* parameters, void* invocation) {
    (void)parameters;
    const std::string name = method;
    g_dbus_method_invocation_return_value(static_cast<GDBusMethodInvocation*>(invocation), nullptr);
    // Answered first: the handler may show a window or quit.
    if (name == "Activate") {
        if (m_callbacks.activate) m_callbacks.activate();
    } else if (name == "SecondaryActivate") {
        if (m_callbacks.secondary_activate) m_callbacks.secondary_activate();
    } else if (name == "ContextMenu") {
        if (m_callbacks.context_menu) m_callbacks.context_menu();
    }
}

void* SniItem::property(const char* name) {
    const std::string_view p = name;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(m_id.c_str());
    if (p == "Title") return g_variant_new_string(m_title.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconPixmap") return pixmaps(&m_pixmap);
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return pixmaps(nullptr);
    // A title-only tooltip: an empty icon name, no pixmaps, m_tooltip as the title and an empty
    // description.
    if (p == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), m_tooltip.c_str(), "");
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(k_menu_path);
    // Each property that is not matched above is an empty string.
    return g_variant_new_string("");  // the icon, overlay, attention and theme names
}

// Both cases start over: pending replies are voided by the serial, and a new watcher gets a full
// round of retries.
void SniItem::on_watcher(bool present) {
    // A new watcher knows nothing of the item; one that left has forgotten it.
    ++m_watcher_serial;
    m_watcher_present = present;
    m_registering = false;
    m_registered = false;
    m_retries = 0;
    stop_retrying();
    if (!present) {
        set_hosted(false);
        return;
    }
    register_with_watcher();
}

// Once registered, a host signal only changes whether the item is shown. Otherwise it restarts
// registration, even after the retries have run out.
void SniItem::on_host_signal() {
    if (m_registered) {
        ask_host();
        return;
    }
    // A watcher that speaks has exported its object: one that refused the
    // item a moment ago takes it now.
    m_retries = 0;
    register_with_watcher();
}

void SniItem::register_with_watcher() {
    // Called when the name is owned, when a watcher appears, from the retry timer and on host
    // signals; this guard lets only one call be in flight and only when both conditions hold.
    if (!m_name_owned || !m_watcher_present || m_registered || m_registering) return;
    stop_retrying();
    m_registering = true;
    g_dbus_connection_call(
        m_bus, k_watcher_name, k_watcher_path, k_watcher_interface, "RegisterStatusNotifierItem",
        g_variant_new("(s)", m_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, k_call_ms, m_cancel,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            // The Call is freed on every path when it goes out of scope.
            const std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            const bool accepted = reply != nullptr;
            if (reply) g_variant_unref(reply);
            const bool gone = cancelled(error);  // the item with it
            if (error) g_error_free(error);
            if (gone || call->watcher_serial != call->self->m_watcher_serial) return;
            call->self->on_registered(accepted);
        },
        new Call{this, m_watcher_serial});
}

// Refused, failed or timed out after k_call_ms all end here with accepted false.
void SniItem::on_registered(bool accepted) {
    m_registering = false;
    if (!accepted) {
        set_hosted(false);
        retry_later();
        return;
    }
    m_registered = true;
    m_retries = 0;
    ask_host();
}

void SniItem::retry_later() {
    if (m_retry || m_retries >= k_retries) return;
    // For example, m_retries 2 waits 250 << 2 = 1000 ms, and m_retries 6 would be 16000 ms, capped
    // to 4000.
    const unsigned wait = std::min(k_first_retry_ms << m_retries, k_longest_retry_ms);
    ++m_retries;
    m_retry = g_timeout_add(
        wait,
        [](gpointer data) {
            auto* self = static_cast<SniItem*>(data);
            // The source ends by returning G_SOURCE_REMOVE, so its id is cleared first; otherwise
            // a later stop_retrying would remove an id that is no longer valid.
            self->m_retry = 0;
            self->register_with_watcher();
            return G_SOURCE_REMOVE;
        },
        this);
}

void SniItem::stop_retrying() {
    if (m_retry) g_source_remove(m_retry);
    m_retry = 0;
}

void SniItem::ask_host() {
    if (!m_watcher_present) return;
    // Reads the watcher's IsStatusNotifierHostRegistered property through the standard Properties
    // interface; the reply must have type (v).
    g_dbus_connection_call(
        m_bus, k_watcher_name, k_watcher_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", k_watcher_interface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, k_call_ms, m_cancel,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            bool host = false;
            if (reply) {
                GVariant* value = nullptr;
                g_variant_get(reply, "(v)", &value);
                // A value that is not a boolean counts as no host.
                host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                       g_variant_get_boolean(value);
                g_variant_unref(value);
                g_variant_unref(reply);
            }
            const bool gone = cancelled(error);  // the item with it
            if (error) g_error_free(error);
            if (gone || call->watcher_serial != call->self->m_watcher_serial) return;
            // A host shows only items that the watcher took.
            call->self->set_hosted(call->self->m_registered && host);
        },
        new Call{this, m_watcher_serial});
}

void SniItem::set_hosted(bool hosted) {
    // m_decided makes the first report always go out, even when it is false; after that, only
    // changes are reported.
    if (m_decided && hosted == m_hosted) return;
    m_decided = true;
    m_hosted = hosted;
    if (m_callbacks.hosted_changed) m_callbacks.hosted_changed(hosted);
}

}  // namespace harnwick::linux_shell
