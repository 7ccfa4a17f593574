#pragma once
// The bridge's listening side: choosing its loopback port and the request loop.
// The loop answers through any BridgeHost, so the tests and the load test run
// it with their own; the thread that runs it in the program is in bridge.h.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "app/bridge/bridge_handler.h"
#include "app/bridge/http_server.h"

namespace harnwick {

// Tried in this order on 127.0.0.1; the first that can be bound is used, so the
// extension finds the program on the same port from one run to the next.
inline constexpr std::array<std::uint16_t, 3> k_bridge_ports = {47615, 47616, 47617};

inline constexpr std::string_view k_bridge_address = "127.0.0.1";
inline constexpr std::string_view k_bridge_ports_busy =
    "browser bridge ports are busy; extension disabled";

// A server on the first of `ports` that can be bound on 127.0.0.1; none, after
// the busy-ports line on the standard error stream, when every one fails.
std::unique_ptr<HttpServer> bind_bridge_server(std::span<const std::uint16_t> ports,
                                               HttpServerOptions options = {});

// The request loop: answers requests one after another until the server can
// deliver no more. A request that throws is logged ("bridge request") and
// dropped; the loop goes on.
void bridge_serve(HttpServer& server, BridgeHost& host);

}  // namespace harnwick
