#pragma once
// A StatusNotifierWatcher on a session's bus, as a panel would run it, with
// or without a host: it records which items register and which signals they
// send, and makes the calls a host makes (properties, Activate, the menu).

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainLoop GMainLoop;
typedef struct _GMainContext GMainContext;
typedef struct _GVariant GVariant;

namespace harnwick::testing {

class SniWatcherStub {
public:
    SniWatcherStub(const std::string& bus_address, bool host_registered);
    ~SniWatcherStub();
    SniWatcherStub(const SniWatcherStub&) = delete;
    SniWatcherStub& operator=(const SniWatcherStub&) = delete;

    // True once the watcher's name is owned.
    bool ready() const { return m_ready; }
    // The name of the first item that registered within `timeout` (every wait
    // here is stretched by the tests' patience).
    std::optional<std::string> wait_registration(std::chrono::milliseconds timeout);
    // Waits for `signal` from an item (after any seen before), up to `timeout`.
    bool wait_signal(const std::string& signal, std::chrono::milliseconds timeout);

    // A host's calls; the caller owns what they give (null on failure).
    GVariant* property(const std::string& service, const std::string& path,
                       const std::string& interface, const std::string& name);
    GVariant* call(const std::string& service, const std::string& path,
                   const std::string& interface, const std::string& method, GVariant* parameters);

    // Called from the stub's own thread.
    void on_registered(const std::string& service);
    void on_signal(const std::string& name);
    bool host_registered() const { return m_host; }

private:
    void run(std::string address);

    bool m_host;
    bool m_ready = false;
    bool m_failed = false;
    GDBusConnection* m_bus = nullptr;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_items;
    std::vector<std::string> m_signals;
    std::size_t m_signals_taken = 0;
    std::thread m_thread;
};

}  // namespace harnwick::testing
