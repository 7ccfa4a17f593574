#include "platform/linux/desktop/mpris_media.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

namespace harnwick {
namespace {

constexpr std::string_view k_player_prefix = "org.mpris.MediaPlayer2.";
constexpr const char* k_player_namespace = "org.mpris.MediaPlayer2";
constexpr const char* k_player_path = "/org/mpris/MediaPlayer2";
constexpr const char* k_player_interface = "org.mpris.MediaPlayer2.Player";

PlatformError failure(std::string_view what) {
    return PlatformError{"media players: " + std::string(what)};
}

bool is_player(std::string_view name) { return name.starts_with(k_player_prefix); }

gboolean on_wake(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

// What a reply needs to find its way back; made for each request, freed by its
// reply (which always comes, as an error when cancelled or timed out).
struct MprisMedia::Calls {
    MprisMedia* media;
    GDBusConnection* bus;
    std::string name;
    std::uint64_t changes = 0;

    static void send(MprisMedia* media, GDBusConnection* bus, std::string name,
                     const char* destination, const char* path, const char* interface,
                     const char* method, GVariant* args, const GVariantType* reply,
                     GAsyncReadyCallback done) {
        auto* call = new Calls{media, bus, std::move(name), 0};
        if (const auto it = media->m_players.find(call->name); it != media->m_players.end())
            call->changes = it->second.changes;
        ++media->m_outstanding;
        g_dbus_connection_call(bus, destination, path, interface, method, args, reply,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               static_cast<int>(media->m_wait.count()), media->m_cancel, done,
                               call);
    }

    // Ends a request: its reply, or null and the error (the caller frees it).
    static std::unique_ptr<Calls> finish(GObject* source, GAsyncResult* result, gpointer data,
                                         GVariant** reply, GError** error) {
        std::unique_ptr<Calls> call(static_cast<Calls*>(data));
        --call->media->m_outstanding;
        *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error);
        return call;
    }

    bool link_ended() const { return media->m_stop.load() || media->m_closed; }

    static void on_listed(GObject* source, GAsyncResult* result, gpointer data) {
        GVariant* reply = nullptr;
        GError* error = nullptr;
        const auto call = finish(source, result, data, &reply, &error);
        MprisMedia& media = *call->media;
        if (reply == nullptr) {
            // Listed again when the retry timer comes round.
            if (!call->link_ended()) media.set_link(Link::unreachable, error->message);
            g_error_free(error);
            return;
        }
        std::vector<std::string> players;
        {
            GVariantIter* names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const gchar* name = nullptr;
            while (g_variant_iter_next(names, "&s", &name)) {
                if (is_player(name)) players.emplace_back(name);
            }
            g_variant_iter_free(names);
            g_variant_unref(reply);
        }
        if (call->link_ended()) return;
        {
            const std::lock_guard lock(media.m_mutex);
            for (const std::string& name : players) media.m_players.try_emplace(name);
            media.m_link = Link::ready;
            media.m_link_error.clear();
        }
        media.m_listed = true;
        for (const std::string& name : players) {
            media.ask_owner(call->bus, name);
            media.ask_status(call->bus, name);
        }
    }

    static void on_owner(GObject* source, GAsyncResult* result, gpointer data) {
        GVariant* reply = nullptr;
        GError* error = nullptr;
        const auto call = finish(source, result, data, &reply, &error);
        if (reply == nullptr) {
            g_error_free(error);  // gone: NameOwnerChanged says so
            return;
        }
        const gchar* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        MprisMedia& media = *call->media;
        if (const auto it = media.m_players.find(call->name);
            it != media.m_players.end() && it->second.owner.empty()) {
            const std::lock_guard lock(media.m_mutex);
            it->second.owner = owner;
        }
        g_variant_unref(reply);
    }

    static void on_status(GObject* source, GAsyncResult* result, gpointer data) {
        GVariant* reply = nullptr;
        GError* error = nullptr;
        const auto call = finish(source, result, data, &reply, &error);
        MprisMedia& media = *call->media;
        const auto it = media.m_players.find(call->name);
        if (it == media.m_players.end()) {
            if (reply != nullptr) g_variant_unref(reply);
            g_clear_error(&error);
            return;
        }
        {
            const std::lock_guard lock(media.m_mutex);
            it->second.asking = false;
        }
        if (reply == nullptr) {
            // Silent or failing: asked again after a while. A player that
            // left is taken off by NameOwnerChanged.
            g_error_free(error);
            return;
        }
        GVariant* status = nullptr;
        g_variant_get(reply, "(v)", &status);
        // A signal since the question carries a newer status than this reply.
        if (g_variant_is_of_type(status, G_VARIANT_TYPE_STRING) &&
            it->second.changes == call->changes) {
            const std::lock_guard lock(media.m_mutex);
            it->second.status = g_variant_get_string(status, nullptr);
        }
        g_variant_unref(status);
        g_variant_unref(reply);
    }

    static void on_owner_changed(GDBusConnection* bus, const gchar* /*sender*/,
                                 const gchar* /*path*/, const gchar* /*interface*/,
                                 const gchar* /*signal*/, GVariant* params, gpointer data) {
        auto& media = *static_cast<MprisMedia*>(data);
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
        const gchar* name = nullptr;
        const gchar* old_owner = nullptr;
        const gchar* new_owner = nullptr;
        g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
        if (!is_player(name)) return;
        {
            const std::lock_guard lock(media.m_mutex);
            if (*new_owner == '\0') {
                media.m_players.erase(name);
            } else {
                // A new owner is another program: what the old one said is void.
                Player& player = media.m_players[name];
                player = Player{new_owner, std::nullopt, player.changes + 1, false};
            }
        }
        if (*new_owner != '\0') media.ask_status(bus, name);
    }

    static void on_properties_changed(GDBusConnection* bus, const gchar* sender,
                                      const gchar* /*path*/, const gchar* /*interface*/,
                                      const gchar* /*signal*/, GVariant* params, gpointer data) {
        auto& media = *static_cast<MprisMedia*>(data);
        if (sender == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
            return;
        }
        GVariant* changed = nullptr;
        const gchar** invalidated = nullptr;
        g_variant_get(params, "(&s@a{sv}^a&s)", nullptr, &changed, &invalidated);
        GVariant* status = g_variant_lookup_value(changed, "PlaybackStatus", G_VARIANT_TYPE_STRING);
        bool status_invalidated = false;
        for (const gchar** p = invalidated; p != nullptr && *p != nullptr; ++p) {
            status_invalidated = status_invalidated || std::string_view(*p) == "PlaybackStatus";
        }
        std::vector<std::string> to_ask;
        bool known_sender = false;
        {
            const std::lock_guard lock(media.m_mutex);
            for (auto& [name, player] : media.m_players) {
                if (player.owner != sender) continue;
                known_sender = true;
                if (status != nullptr) {
                    player.status = g_variant_get_string(status, nullptr);
                    ++player.changes;
                } else if (status_invalidated) {
                    player.status.reset();
                    ++player.changes;
                    to_ask.push_back(name);
                }
            }
            // A player whose owner is still being asked for: ask it again,
            // since this change may be its own.
            if (!known_sender && (status != nullptr || status_invalidated)) {
                for (auto& [name, player] : media.m_players) {
                    if (player.owner.empty()) to_ask.push_back(name);
                }
            }
        }
        if (status != nullptr) g_variant_unref(status);
        g_variant_unref(changed);
        g_free(invalidated);
        for (const std::string& name : to_ask) media.ask_status(bus, name);
    }

    static void on_closed(GDBusConnection* /*bus*/, gboolean /*remote*/, GError* /*error*/,
                          gpointer data) {
        static_cast<MprisMedia*>(data)->m_closed = true;
    }

    static gboolean on_retry(gpointer data) {
        auto* call = static_cast<Calls*>(data);
        call->media->ask_unanswered(call->bus);
        return G_SOURCE_CONTINUE;
    }

    static void subscription_gone(gpointer data) {
        --static_cast<MprisMedia*>(data)->m_outstanding;
    }
};

std::optional<std::string> session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return std::string(address);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            gchar* escaped = g_dbus_address_escape_value(socket.c_str());
            std::string address = std::string("unix:path=") + escaped;
            g_free(escaped);
            return address;
        }
    }
    return std::nullopt;
}

MprisMedia::MprisMedia(std::optional<std::string> bus_address, std::chrono::milliseconds wait)
    : m_address(std::move(bus_address)), m_wait(wait) {
    if (!m_address) return;
    m_context = g_main_context_new();
    m_cancel = g_cancellable_new();
    m_thread = std::thread([this] { watch(); });
}

MprisMedia::~MprisMedia() {
    if (!m_thread.joinable()) return;
    m_stop.store(true);
    g_cancellable_cancel(m_cancel);
    g_main_context_wakeup(m_context);
    m_thread.join();
    g_object_unref(m_cancel);
    g_main_context_unref(m_context);
}

std::expected<bool, PlatformError> MprisMedia::media_playing() {
    if (!m_address) return std::unexpected(failure("no session bus"));
    const std::lock_guard lock(m_mutex);
    switch (m_link) {
        case Link::connecting:
            return std::unexpected(failure("the session bus has not answered yet"));
        case Link::unreachable:
            return std::unexpected(failure("cannot reach the session bus: " + m_link_error));
        case Link::ready: break;
    }
    return std::ranges::any_of(m_players,
                               [](const auto& entry) { return entry.second.status == "Playing"; });
}

void MprisMedia::set_link(Link link, std::string error) {
    const std::lock_guard lock(m_mutex);
    m_link = link;
    m_link_error = std::move(error);
    if (link != Link::ready) m_players.clear();
}

void MprisMedia::watch() {
    pthread_setname_np(pthread_self(), "harnwick-media");
    g_main_context_push_thread_default(m_context);
    while (!m_stop.load()) {
        if (!watch_connection() && !m_stop.load()) wait_for_retry();
    }
    g_main_context_pop_thread_default(m_context);
}

void MprisMedia::wait_for_retry() {
    bool woke = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(k_media_retry.count()));
    g_source_set_callback(timer, on_wake, &woke, nullptr);
    g_source_attach(timer, m_context);
    while (!woke && !m_stop.load()) g_main_context_iteration(m_context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
}

bool MprisMedia::watch_connection() {
    // Our own connection, never GLib's shared one: that one ends the process
    // when the bus goes away. Made here, on the thread that waits anyway; the
    // object's end cancels it.
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        m_address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, m_cancel, &error);
    if (bus == nullptr) {
        set_link(Link::unreachable, error->message);
        g_error_free(error);
        return false;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    m_closed = false;
    m_listed = false;
    const gulong closed = g_signal_connect(bus, "closed", G_CALLBACK(Calls::on_closed), this);
    m_outstanding += 2;
    const guint owners =
        g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                           "NameOwnerChanged", "/org/freedesktop/DBus",
                                           k_player_namespace,
                                           G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
                                           Calls::on_owner_changed, this, Calls::subscription_gone);
    const guint properties =
        g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.DBus.Properties",
                                           "PropertiesChanged", k_player_path, k_player_interface,
                                           G_DBUS_SIGNAL_FLAGS_NONE, Calls::on_properties_changed,
                                           this, Calls::subscription_gone);
    // Listed after subscribing, so that no player can come between the two.
    list_players(bus);
    auto* retry_call = new Calls{this, bus, {}, 0};
    GSource* retry = g_timeout_source_new(static_cast<guint>(k_media_retry.count()));
    g_source_set_callback(retry, Calls::on_retry, retry_call,
                          [](gpointer call) { delete static_cast<Calls*>(call); });
    g_source_attach(retry, m_context);

    while (!m_stop.load() && !m_closed) g_main_context_iteration(m_context, TRUE);

    g_source_destroy(retry);
    g_source_unref(retry);
    g_dbus_connection_signal_unsubscribe(bus, owners);
    g_dbus_connection_signal_unsubscribe(bus, properties);
    g_signal_handler_disconnect(bus, closed);
    // Closed, the requests on their way fail at once; at the object's end they
    // are cancelled. Either way their replies come, and must, before the
    // connection goes.
    if (!m_closed) g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    while (m_outstanding > 0) g_main_context_iteration(m_context, TRUE);
    g_object_unref(bus);
    set_link(Link::connecting);
    return true;
}

void MprisMedia::list_players(GDBusConnection* bus) {
    Calls::send(this, bus, {}, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                Calls::on_listed);
}

void MprisMedia::ask_owner(GDBusConnection* bus, const std::string& name) {
    Calls::send(this, bus, name, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name.c_str()),
                G_VARIANT_TYPE("(s)"), Calls::on_owner);
}

void MprisMedia::ask_status(GDBusConnection* bus, const std::string& name) {
    const auto it = m_players.find(name);
    if (it == m_players.end() || it->second.asking) return;
    {
        const std::lock_guard lock(m_mutex);
        it->second.asking = true;
    }
    Calls::send(this, bus, name, name.c_str(), k_player_path, "org.freedesktop.DBus.Properties",
                "Get", g_variant_new("(ss)", k_player_interface, "PlaybackStatus"),
                G_VARIANT_TYPE("(v)"), Calls::on_status);
}

void MprisMedia::ask_unanswered(GDBusConnection* bus) {
    if (m_stop.load() || m_closed) return;
    if (!m_listed) {
        list_players(bus);
        return;
    }
    std::vector<std::string> names;
    for (const auto& [name, player] : m_players) {
        if (!player.status) names.push_back(name);
    }
    for (const std::string& name : names) ask_status(bus, name);
}

}  // namespace harnwick
