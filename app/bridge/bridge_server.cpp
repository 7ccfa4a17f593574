#include "app/bridge/bridge_server.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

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

bool bridge_serve_one(HttpServer& server, BridgeHost& host) {
    auto incoming = server.receive();
    if (!incoming) {
        return false;
    }
    const HttpReply reply = handle_bridge_request(incoming->request, host, server.port());
    server.respond(*incoming, reply);
    return true;
}

void bridge_serve_requests(HttpServer& server, BridgeHost& host) {
    while (bridge_serve_one(server, host)) {
    }
}

std::expected<void, std::string> spawn_bridge_thread(std::move_only_function<void()> body) {
    try {
        std::thread thread([body = std::move(body)]() mutable {
            const std::string name(k_bridge_thread_name);
            pthread_setname_np(pthread_self(), name.c_str());
            body();
        });
        thread.detach();
    } catch (const std::system_error&) {
        return std::unexpected("spawn bridge thread");
    }
    return {};
}

}  // namespace harnwick
