#pragma once
// Runs the bridge's request loop on a real loopback server (a port the system
// picks, so tests can run side by side) for the length of one test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/bridge/bridge_server.h"
#include "app/bridge/http_server.h"
#include "tests/support/bridge_client.h"

namespace harnwick::testing {

class RunningBridge {
public:
    explicit RunningBridge(BridgeHost& host, HttpServerOptions options = {}) {
        auto bound = HttpServer::bind("127.0.0.1", 0, options);
        EXPECT_TRUE(bound) << bound.error();
        if (!bound) {
            return;
        }
        m_server = std::move(*bound);
        m_thread = std::thread([this, &host] { bridge_serve(*m_server, host); });
    }
    ~RunningBridge() {
        if (m_server) {
            m_server->stop();
            m_thread.join();
        }
    }
    RunningBridge(const RunningBridge&) = delete;
    RunningBridge& operator=(const RunningBridge&) = delete;

    std::uint16_t port() const { return m_server ? m_server->port() : 0; }
    std::string host_header() const { return "127.0.0.1:" + std::to_string(port()); }

    // One request on its own connection.
    ParsedReply send(std::string_view request) const { return exchange(port(), request); }

    ParsedReply get(std::string_view target, std::string_view headers = "") const {
        return send("GET " + std::string(target) + " HTTP/1.1\r\nHost: " + host_header() + "\r\n" +
                    std::string(headers) + "\r\n");
    }
    ParsedReply post(std::string_view target, std::string_view body,
                     std::string_view headers = "") const {
        return send(post_text(target, body, headers));
    }
    // The bytes of a JSON POST, for a test that sends them itself.
    std::string post_text(std::string_view target, std::string_view body,
                          std::string_view headers = "") const {
        return "POST " + std::string(target) + " HTTP/1.1\r\nHost: " + host_header() +
               "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n" + std::string(headers) + "\r\n" +
               std::string(body);
    }

private:
    std::unique_ptr<HttpServer> m_server;
    std::thread m_thread;
};

}  // namespace harnwick::testing
