#include "app/bridge/bridge_server.h"

#include <exception>
#include <string>

#include "app/base/log.h"

namespace harnwick {

namespace {

constexpr std::string_view k_bridge_request_context = "bridge request";

}  // namespace

std::unique_ptr<HttpServer> bind_bridge_server(std::span<const std::uint16_t> ports,
                                               HttpServerOptions options) {
    for (const std::uint16_t port : ports) {
        // Taken, not allowed, anything: the next port may do.
        auto server = HttpServer::bind(std::string(k_bridge_address), port, options);
        if (server) {
            return std::move(*server);
        }
    }
    log_line(k_bridge_ports_busy);
    return nullptr;
}

void bridge_serve(HttpServer& server, BridgeHost& host) {
    while (auto incoming = server.receive()) {
        // Nothing may end the thread but the server itself: a request that
        // fails with an exception (memory, a lock, a throwing call into the
        // shell) is logged, its connection closes unanswered, and the next
        // request is served.
        try {
            const HttpReply reply = handle_bridge_request(incoming->request, host, server.port());
            server.respond(*incoming, reply);
        } catch (const std::exception& error) {
            log_line(k_bridge_request_context, error.what());
            server.close_unanswered(*incoming);
        } catch (...) {
            log_line(k_bridge_request_context, "unknown exception");
            server.close_unanswered(*incoming);
        }
    }
}

}  // namespace harnwick
