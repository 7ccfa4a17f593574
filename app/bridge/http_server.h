#pragma once
// A small HTTP/1.x server on one loopback address and port, run by whichever
// thread calls receive(). Connections are read and written side by side on that
// one thread, so a slow, silent or non-reading client holds up only itself, but
// requests come out one at a time, in the order they were completed. Each
// connection has at most one request out and one reply on its way: it reads
// nothing more until its reply has left, so a client that never takes its
// replies stops being read once its socket buffers are full.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/http_message.h"

namespace harnwick {

struct HttpServerOptions {
    // How long one request may take to arrive, header and body together, and how
    // long an idle kept-alive connection is held open. A request whose header
    // came in time is answered with as much of its body as arrived.
    std::chrono::milliseconds read_timeout{5000};
    // How long a reply may take to leave; a client that stops reading is closed
    // after it.
    std::chrono::milliseconds write_timeout{5000};
    // Connections held at once. A newcomer is always taken: at the cap the
    // connection that has gone longest without delivering a whole request is
    // closed, connections kept alive and idle after an answer first.
    std::size_t max_connections = 64;
};

class HttpServer;

// A request taken from the server, to be answered with HttpServer::respond.
struct HttpIncoming {
    HttpRequest request;
    std::shared_ptr<void> connection;  // the server's own
};

class HttpServer {
public:
    // Listens on `address` (a literal IPv4 or IPv6 address) and `port` (0 lets
    // the system choose). The error is the system's message.
    static std::expected<std::unique_ptr<HttpServer>, std::string> bind(
        const std::string& address, std::uint16_t port, HttpServerOptions options = {});

    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const;

    // Waits for the next complete request; none once the server can deliver no
    // more (stopped, or its listening socket is gone).
    std::optional<HttpIncoming> receive();
    // Puts the reply on its way; it leaves while the next request is awaited.
    // A failure (the client went away, or stopped reading) is not reported.
    void respond(HttpIncoming& incoming, const HttpReply& reply);
    // Closes the connection of a request that will get no answer (its handler
    // failed), so that the client learns at once instead of at its deadline.
    void close_unanswered(HttpIncoming& incoming);

    // Makes a waiting or later receive() return none. Safe from any thread; the
    // program itself never stops its server, tests do.
    void stop();

    struct Impl;

private:
    explicit HttpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace harnwick
