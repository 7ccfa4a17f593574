#pragma once
// The browser bridge inside the running program: its start-up step, the thread
// "harnwick-bridge" (its start and its body), the request loop over the
// program's state, and what an accepted tab report does to that state.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/bridge/bridge_handler.h"
#include "app/bridge/bridge_report.h"
#include "app/bridge/bridge_server.h"
#include "app/bridge/http_server.h"
#include "app/engine/app_state.h"
#include "app/shell.h"

namespace harnwick {

// The accepted report's work under one hold of the state lock: contact time,
// latest report, the page's block verdict and the reply; then the publish tail,
// which releases the lock. The reply is ready to send once this returns.
TabReply record_tab_report(App app, LockedState& state, const TabReport& report);

// The bridge's view of the running program: the kept state, reached through
// the shell.
class AppBridgeHost final : public BridgeHost {
public:
    explicit AppBridgeHost(App app) : m_app(app) {}
    std::optional<std::string> pairing_token() override;
    TabReply accept_tab_report(const TabReport& report) override;

private:
    App m_app;
};

// The request loop over the program's state; returns only when the server can
// deliver no more requests.
void bridge_serve(HttpServer& server, App app);

inline constexpr std::string_view k_bridge_thread_name = "harnwick-bridge";

// Starts a detached thread named "harnwick-bridge" that runs `body`. The error
// is the start's fatal message.
//
// Lifetime: the thread is never joined and runs until the process ends, and
// the App it is handed holds the shell and the platform by reference. Both
// must therefore outlive every thread: start-up creates them once and never
// destroys them before the process ends (the poll thread relies on the same).
std::expected<void, std::string> spawn_bridge_thread(std::move_only_function<void()> body);
// Body of the thread "harnwick-bridge": owns the server for the rest of the run.
void bridge_thread_main(std::unique_ptr<HttpServer> server, App app);

// What the bridge thread runs with the bound server: bridge_thread_main in
// the program; a test of start-up hands in a body of its own.
using BridgeThreadBody = std::function<void(std::unique_ptr<HttpServer> server, App app)>;

// Setup's bridge step: binds the first free port of `ports` on 127.0.0.1,
// records it as `bridge_port` and starts the bridge thread with `body`, which
// keeps `app`'s shell and platform for the rest of the process (see above).
// With every port busy it prints one line and the program goes on without the
// extension. The error is the fatal message for a thread that could not be
// started.
std::expected<void, std::string> bridge_step(App app,
                                             std::span<const std::uint16_t> ports = k_bridge_ports,
                                             HttpServerOptions options = {},
                                             BridgeThreadBody body = bridge_thread_main);

}  // namespace harnwick
