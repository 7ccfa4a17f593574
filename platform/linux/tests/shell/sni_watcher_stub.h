#pragma once
// A StatusNotifierWatcher on a session's bus, as a panel would run it, with
// or without a host: it records which items register and which signals they
// send, and makes the calls a host makes (properties, Activate, the menu).
// It can also behave as real watchers do at start-up: take its name a moment
// before it exports its object, or take it just as an item appears.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GMainLoop GMainLoop;
typedef struct _GMainContext GMainContext;
typedef struct _GVariant GVariant;

namespace harnwick::testing {

struct SniWatcherOptions {
    bool host = true;  // what IsStatusNotifierHostRegistered says
    // The object is exported this long after the name is owned (not
    // stretched by patience: it is the gap a real watcher leaves).
    std::chrono::milliseconds export_after{0};
    // Once exported, say StatusNotifierHostRegistered, as a watcher whose
    // host has just come does.
    bool announce_host = false;
    // Take the name only when an item's name (org.kde.StatusNotifierItem-*)
    // appears on the bus, so that the two arrive together.
    bool on_first_item = false;
    // Answer registrations only on `answer_registrations`.
    bool hold_registrations = false;
};

class SniWatcherStub {
public:
    SniWatcherStub(const std::string& bus_address, bool host_registered);
    SniWatcherStub(const std::string& bus_address, SniWatcherOptions options);
    ~SniWatcherStub();
    SniWatcherStub(const SniWatcherStub&) = delete;
    SniWatcherStub& operator=(const SniWatcherStub&) = delete;

    // True once the watcher's name is owned (with `on_first_item`, once it
    // listens for an item).
    bool ready() const { return m_ready; }
    // The name of the first item that registered within `timeout` (every wait
    // here is stretched by the tests' patience).
    std::optional<std::string> wait_registration(std::chrono::milliseconds timeout);
    // Waits for `signal` from an item (after any seen before), up to `timeout`.
    bool wait_signal(const std::string& signal, std::chrono::milliseconds timeout);
    // Answers the registrations held so far, and every later one at once.
    void answer_registrations();

    // A host's calls; the caller owns what they give (null on failure).
    GVariant* property(const std::string& service, const std::string& path,
                       const std::string& interface, const std::string& name);
    GVariant* call(const std::string& service, const std::string& path,
                   const std::string& interface, const std::string& method, GVariant* parameters);

    // Called from the stub's own thread.
    void on_registered(const std::string& service, GDBusMethodInvocation* invocation);
    void on_signal(const std::string& name);
    void on_name_appeared(const std::string& name);
    bool host_registered() const { return m_options.host; }

private:
    void run(std::string address);
    void own_name();
    void export_object();

    SniWatcherOptions m_options;
    bool m_ready = false;
    bool m_failed = false;
    bool m_owning = false;
    GDBusConnection* m_bus = nullptr;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    unsigned m_object = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_items;
    std::vector<GDBusMethodInvocation*> m_held;
    std::vector<std::string> m_signals;
    std::size_t m_signals_taken = 0;
    std::thread m_thread;
};

}  // namespace harnwick::testing
