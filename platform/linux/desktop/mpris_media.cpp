#include "platform/linux/desktop/mpris_media.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

namespace harnwick {
namespace {

constexpr std::string_view k_player_prefix = "org.mpris.MediaPlayer2.";

PlatformError failure(std::string_view what, const GError* error = nullptr) {
    std::string text = "media players: ";
    text += what;
    if (error != nullptr) {
        text += ": ";
        text += error->message;
    }
    return PlatformError{std::move(text)};
}

// What the connection's set-up hands back. It lives on the heap because a
// check that stops waiting leaves it to the callback, which then frees it.
struct PendingConnect {
    GDBusConnection* bus = nullptr;
    GError* error = nullptr;
    bool done = false;
    bool abandoned = false;
};

void on_connected(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingConnect*>(data);
    pending->bus = g_dbus_connection_new_for_address_finish(result, &pending->error);
    pending->done = true;
    if (pending->abandoned) {
        if (pending->bus != nullptr) g_object_unref(pending->bus);
        g_clear_error(&pending->error);
        delete pending;
    }
}

gboolean on_wake(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

// Whole milliseconds left before the deadline, at least 1 while any is left;
// 0 once it has passed.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<std::int64_t>(ms, G_MAXINT));
}

}  // namespace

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
    : m_address(std::move(bus_address)), m_wait(wait), m_context(g_main_context_new()) {}

MprisMedia::~MprisMedia() {
    // Let a set-up that a check gave up on free what it holds, if it is done.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    if (m_bus != nullptr) g_object_unref(m_bus);
    g_main_context_unref(m_context);
}

std::expected<GDBusConnection*, PlatformError> MprisMedia::connection(Deadline deadline) {
    if (m_bus != nullptr && !g_dbus_connection_is_closed(m_bus)) return m_bus;
    if (m_bus != nullptr) {
        g_object_unref(m_bus);
        m_bus = nullptr;
    }
    if (!m_address) return std::unexpected(failure("no session bus"));

    // Set up asynchronously on a context of our own, so that the wait is ours
    // to bound (the blocking set-up has no time limit).
    g_main_context_push_thread_default(m_context);
    auto* pending = new PendingConnect;
    GCancellable* cancel = g_cancellable_new();
    g_dbus_connection_new_for_address(
        m_address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, on_connected, pending);
    if (const int wait = remaining_ms(deadline); wait > 0) {
        bool woke = false;
        GSource* timer = g_timeout_source_new(static_cast<guint>(wait));
        g_source_set_callback(timer, on_wake, &woke, nullptr);
        g_source_attach(timer, m_context);
        while (!pending->done && !woke) g_main_context_iteration(m_context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    g_main_context_pop_thread_default(m_context);

    if (!pending->done) {
        pending->abandoned = true;
        g_cancellable_cancel(cancel);
        g_object_unref(cancel);
        return std::unexpected(failure("the session bus did not answer in time"));
    }
    g_object_unref(cancel);
    std::unique_ptr<PendingConnect> done(pending);
    if (done->bus == nullptr) {
        auto error = failure("cannot reach the session bus", done->error);
        g_clear_error(&done->error);
        return std::unexpected(std::move(error));
    }
    g_dbus_connection_set_exit_on_close(done->bus, FALSE);
    m_bus = done->bus;
    return m_bus;
}

std::expected<bool, PlatformError> MprisMedia::ask_players(GDBusConnection* bus,
                                                           Deadline deadline) {
    GError* error = nullptr;
    int wait = remaining_ms(deadline);
    if (wait == 0) return std::unexpected(failure("the session bus did not answer in time"));
    GVariant* listed = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus",
                                                   "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                   "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                   G_DBUS_CALL_FLAGS_NONE, wait, nullptr, &error);
    if (listed == nullptr) {
        auto out = failure("cannot list the bus names", error);
        g_error_free(error);
        return std::unexpected(std::move(out));
    }
    std::vector<std::string> players;
    {
        GVariantIter* names = nullptr;
        g_variant_get(listed, "(as)", &names);
        const gchar* name = nullptr;
        while (g_variant_iter_next(names, "&s", &name)) {
            if (std::string_view(name).starts_with(k_player_prefix)) players.emplace_back(name);
        }
        g_variant_iter_free(names);
        g_variant_unref(listed);
    }

    for (const std::string& player : players) {
        wait = remaining_ms(deadline);
        if (wait == 0) return std::unexpected(failure(player + " did not answer in time"));
        GVariant* reply = g_dbus_connection_call_sync(
            bus, player.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "PlaybackStatus"),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, wait, nullptr, &error);
        if (reply == nullptr) {
            // A player that quit since the names were listed is no player now.
            const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
            if (gone) {
                g_clear_error(&error);
                continue;
            }
            auto out = failure(player, error);
            g_error_free(error);
            return std::unexpected(std::move(out));
        }
        GVariant* status = nullptr;
        g_variant_get(reply, "(v)", &status);
        const bool is_text = g_variant_is_of_type(status, G_VARIANT_TYPE_STRING);
        const bool playing = is_text &&
                             std::string_view(g_variant_get_string(status, nullptr)) == "Playing";
        g_variant_unref(status);
        g_variant_unref(reply);
        if (!is_text) return std::unexpected(failure(player + " gave no status text"));
        if (playing) return true;
    }
    return false;
}

std::expected<bool, PlatformError> MprisMedia::media_playing() {
    const std::lock_guard lock(m_mutex);
    const Deadline deadline = std::chrono::steady_clock::now() + m_wait;
    auto bus = connection(deadline);
    if (!bus) return std::unexpected(bus.error());
    return ask_players(*bus, deadline);
}

}  // namespace harnwick
