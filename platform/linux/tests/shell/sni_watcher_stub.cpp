/*
 * Runs a StatusNotifierWatcher service on its own thread and GLib main context, on the bus at a
 * given address, and records what reaches it for tests to wait on. The constructor starts run and
 * blocks until the watcher is ready or has failed. run connects, subscribes to item signals, then
 * either takes the watcher name at once or waits for an item's name to appear. own_name exports
 * the object now or after a delay. Registrations and signals are appended to lists under m_mutex,
 * and m_changed wakes the waiters. The destructor quits the loop, and run answers any held
 * registration before closing the bus.
 */
#include "sni_watcher_stub.h"

#include <gio/gio.h>

#include "tests/support/patience.h"

namespace harnwick::testing {

namespace {

// Introspection data for the exported object. Only the two register methods, three properties and
// two signals listed here are served.
constexpr const char* k_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Handles every method on the exported object. RegisterStatusNotifierItem is passed to
// on_registered, which decides when to reply; any other method, RegisterStatusNotifierHost
// included, gets an empty reply at once. A service given as a path, such as "/StatusNotifierItem",
// is recorded as the caller's unique bus name instead.
void method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer data) {
    auto* stub = static_cast<SniWatcherStub*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* service = nullptr;
        // "&s" borrows the string from parameters, so service is valid only during this call.
        g_variant_get(parameters, "(&s)", &service);
        // An item may name itself by its bus name or by its object path.
        stub->on_registered(service && service[0] == '/' ? sender : service, invocation);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The host flag comes from the options and ProtocolVersion reads 0. Any other name,
// RegisteredStatusNotifierItems included, reads as an empty string array whatever has registered.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* name, GError**, gpointer data) {
    auto* stub = static_cast<SniWatcherStub*>(data);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(stub->host_registered());
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
}

// There is no set handler; every property here is read-only.
const GDBusInterfaceVTable k_vtable = {method_call, get_property, nullptr, {}};

// Parses the XML once, on the first call, and keeps the node for the rest of the process;
// interfaces[0] is its only interface.
GDBusInterfaceInfo* watcher_interface() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(k_xml, nullptr);
    return node->interfaces[0];
}

}  // namespace

// Sets only the host flag; every other option is as SniWatcherOptions gives it by default.
SniWatcherStub::SniWatcherStub(const std::string& bus_address, bool host_registered)
    : SniWatcherStub(bus_address, SniWatcherOptions{.host = host_registered}) {}

// The 10 s wait is scaled by patient. Its result is ignored, so a timeout returns just as
// readiness does.
SniWatcherStub::SniWatcherStub(const std::string& bus_address, SniWatcherOptions options)
    : m_options(options) {
    m_thread = std::thread([this, bus_address] { run(bus_address); });
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, patient(std::chrono::seconds(10)),
                       [this] { return m_ready || m_failed; });
}

// Quits the loop only if run has made one; run then answers held registrations and closes the bus
// before the join returns.
SniWatcherStub::~SniWatcherStub() {
    {
        std::lock_guard lock(m_mutex);
        if (m_loop) g_main_loop_quit(m_loop);
    }
    if (m_thread.joinable()) m_thread.join();
}

// Pushing m_context as thread default makes the connection, subscriptions and name ownership
// dispatch their callbacks in this loop, on this thread.
void SniWatcherStub::run(std::string address) {
    m_context = g_main_context_new();
    g_main_context_push_thread_default(m_context);
    m_bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // m_failed releases the waiting constructor. m_bus stays null, so call returns nullptr, and
    // m_loop stays null, so answer_registrations queues nothing.
    if (!m_bus) {
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_changed.notify_all();
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
        return;
    }
    // Records the member name of each signal on interface org.kde.StatusNotifierItem, from any
    // sender, for wait_signal.
    g_dbus_connection_signal_subscribe(
        m_bus, nullptr, "org.kde.StatusNotifierItem", nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
           GVariant*, gpointer data) { static_cast<SniWatcherStub*>(data)->on_signal(signal); },
        this, nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_loop = g_main_loop_new(m_context, FALSE);
    }
    // With on_first_item, the watcher name is taken only once a name starting with
    // "org.kde.StatusNotifierItem-" gains an owner. Without it, the name is taken at once.
    if (m_options.on_first_item) {
        g_dbus_connection_signal_subscribe(
            m_bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", "org.kde", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
                const gchar* name = nullptr;
                const gchar* new_owner = nullptr;
                g_variant_get(parameters, "(&s&s&s)", &name, nullptr, &new_owner);
                // An empty new owner means the name was released, not acquired.
                if (new_owner[0] != '\0')
                    static_cast<SniWatcherStub*>(data)->on_name_appeared(name);
            },
            this, nullptr);
        // A round trip: the bus has the match rule once it answers.
        GVariant* id = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus",
                                                   "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                   "GetId", nullptr, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (id) g_variant_unref(id);
        // Ready here means the match rule is in place, not that the watcher name is owned.
        std::lock_guard lock(m_mutex);
        m_ready = true;
        m_changed.notify_all();
    } else {
        own_name();
    }
    // Runs until the destructor quits the loop.
    g_main_loop_run(m_loop);
    {
        // Held invocations get an empty reply before the connection closes, so no item is left
        // waiting on its call.
        std::lock_guard lock(m_mutex);
        g_main_loop_unref(m_loop);
        m_loop = nullptr;
        for (GDBusMethodInvocation* invocation : m_held)
            g_dbus_method_invocation_return_value(invocation, nullptr);
        m_held.clear();
    }
    g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
}

// m_owning makes repeat calls do nothing, since several items may appear. With export_after zero
// the object exists before the name is requested. Otherwise the name-acquired callback schedules
// the export that many milliseconds later on m_context. Readiness is signalled on acquisition in
// both cases.
void SniWatcherStub::own_name() {
    if (m_owning) return;
    m_owning = true;
    if (m_options.export_after.count() == 0) export_object();
    g_bus_own_name_on_connection(
        m_bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* stub = static_cast<SniWatcherStub*>(data);
            if (stub->m_options.export_after.count() > 0) {
                // With export_after of 200 ms, the name is owned and ready is signalled, but
                // /StatusNotifierWatcher answers only 200 ms later.
                GSource* later =
                    g_timeout_source_new(static_cast<guint>(stub->m_options.export_after.count()));
                g_source_set_callback(
                    later,
                    [](gpointer self) {
                        static_cast<SniWatcherStub*>(self)->export_object();
                        return G_SOURCE_REMOVE;
                    },
                    stub, nullptr);
                g_source_attach(later, stub->m_context);
                g_source_unref(later);
            }
            std::lock_guard lock(stub->m_mutex);
            stub->m_ready = true;
            stub->m_changed.notify_all();
        },
        nullptr, this, nullptr);
}

void SniWatcherStub::export_object() {
    m_object = g_dbus_connection_register_object(m_bus, "/StatusNotifierWatcher",
                                                 watcher_interface(), &k_vtable, this, nullptr,
                                                 nullptr);
    // A null destination broadcasts the signal to every listener on the bus.
    if (m_options.announce_host)
        g_dbus_connection_emit_signal(m_bus, nullptr, "/StatusNotifierWatcher",
                                      "org.kde.StatusNotifierWatcher",
                                      "StatusNotifierHostRegistered", nullptr, nullptr);
}

void SniWatcherStub::on_name_appeared(const std::string& name) {
    if (name.starts_with("org.kde.StatusNotifierItem-")) own_name();
}

// Every registration is appended, duplicates included. With hold_registrations the reply waits for
// answer_registrations or shutdown, so the item's call stays pending.
void SniWatcherStub::on_registered(const std::string& service, GDBusMethodInvocation* invocation) {
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(service);
        m_changed.notify_all();
        if (m_options.hold_registrations) {
            m_held.push_back(invocation);
            return;
        }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Clearing the flag first makes later registrations reply directly. The held list is then swapped
// out and answered on the loop's thread.
void SniWatcherStub::answer_registrations() {
    {
        std::lock_guard lock(m_mutex);
        m_options.hold_registrations = false;
        if (!m_loop) return;
    }
    g_main_context_invoke(
        m_context,
        [](gpointer data) {
            auto* stub = static_cast<SniWatcherStub*>(data);
            std::vector<GDBusMethodInvocation*> held;
            {
                std::lock_guard lock(stub->m_mutex);
                held.swap(stub->m_held);
            }
            for (GDBusMethodInvocation* invocation : held)
                g_dbus_method_invocation_return_value(invocation, nullptr);
            return G_SOURCE_REMOVE;
        },
        this);
}

void SniWatcherStub::on_signal(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_signals.push_back(name);
    m_changed.notify_all();
}

// Returns the first service ever registered, not the newest, and leaves it in the list.
std::optional<std::string> SniWatcherStub::wait_registration(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, patient(timeout), [this] { return !m_items.empty(); }))
        return std::nullopt;
    return m_items.front();
}

// m_signals_taken is a cursor shared by all calls: each recorded signal is examined once. With
// signals [A, B] recorded, wait_signal("B") consumes both, so a later wait_signal("A") waits for a
// new A.
bool SniWatcherStub::wait_signal(const std::string& signal, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, patient(timeout), [&] {
        while (m_signals_taken < m_signals.size())
            if (m_signals[m_signals_taken++] == signal) return true;
        return false;
    });
}

// Unwraps the Properties.Get reply's variant. The caller owns the returned value, and any failed
// call gives nullptr.
GVariant* SniWatcherStub::property(const std::string& service, const std::string& path,
                                   const std::string& interface, const std::string& name) {
    GVariant* reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface.c_str(), name.c_str()));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// Blocks the calling thread on the stub's connection, with a 5 s timeout scaled by patient, in
// milliseconds. The caller owns the reply, which is nullptr without a connection or on error.
GVariant* SniWatcherStub::call(const std::string& service, const std::string& path,
                               const std::string& interface, const std::string& method,
                               GVariant* parameters) {
    if (!m_bus) return nullptr;
    return g_dbus_connection_call_sync(m_bus, service.c_str(), path.c_str(), interface.c_str(),
                                       method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                       static_cast<int>(patient(std::chrono::seconds(5)).count()),
                                       nullptr, nullptr);
}

}  // namespace harnwick::testing
