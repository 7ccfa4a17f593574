#pragma once
// The bridge's listening side: choosing its loopback port, the request loop and
// the thread "harnwick-bridge" that runs it.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/bridge/bridge_handler.h"
#include "app/bridge/http_server.h"

namespace harnwick {

// Tried in this order on 127.0.0.1; the first that can be bound is used, so the
// extension finds the program on the same port from one run to the next.
inline constexpr std::array<std::uint16_t, 3> BRIDGE_PORTS = {47615, 47616, 47617};

inline constexpr std::string_view k_bridge_address = "127.0.0.1";
inline constexpr std::string_view k_bridge_thread_name = "harnwick-bridge";
inline constexpr std::string_view k_bridge_ports_busy =
    "harnwick: browser bridge ports are busy; extension disabled\n";

// A server on the first of `ports` that can be bound on 127.0.0.1; none, after
// the busy-ports line on the standard error stream, when every one fails.
std::unique_ptr<HttpServer> bind_bridge_server(std::span<const std::uint16_t> ports,
                                               HttpServerOptions options = {});

// Answers one request; false once the server can deliver no more.
bool bridge_serve_one(HttpServer& server, BridgeHost& host);
// Answers requests one after another until the server can deliver no more.
void bridge_serve_requests(HttpServer& server, BridgeHost& host);

// Starts a detached thread named "harnwick-bridge" that runs `body`. The error
// is the start's fatal message.
std::expected<void, std::string> spawn_bridge_thread(std::move_only_function<void()> body);

}  // namespace harnwick
