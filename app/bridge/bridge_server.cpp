#include "app/bridge/bridge_server.h"

#include <cstdio>
#include <string>

namespace harnwick {

std::unique_ptr<HttpServer> bind_bridge_server(std::span<const std::uint16_t> ports,
                                               HttpServerOptions options) {
    for (const std::uint16_t port : ports) {
        // Taken, not allowed, anything: the next port may do.
        auto server = HttpServer::bind(std::string(k_bridge_address), port, options);
        if (server) {
            return std::move(*server);
        }
    }
    std::fwrite(k_bridge_ports_busy.data(), 1, k_bridge_ports_busy.size(), stderr);
    std::fflush(stderr);
    return nullptr;
}

void bridge_serve(HttpServer& server, BridgeHost& host) {
    while (auto incoming = server.receive()) {
        const HttpReply reply = handle_bridge_request(incoming->request, host, server.port());
        server.respond(*incoming, reply);
    }
}

}  // namespace harnwick
