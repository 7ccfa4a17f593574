#if defined(__GNUC__) && !defined(__clang__)
// Asio's handler queues use a fence GCC cannot instrument for TSan.
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "tests/pages/harness/harness_http.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace harnwick::harness {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<const HttpHandler> handler)
        : m_stream(std::move(socket)), m_handler(std::move(handler)) {}

    // The request object is reset before every read because a kept-alive connection reuses it. The
    // buffer is kept, since it may already hold bytes of the next request. On a read error,
    // including the peer closing, nothing further is queued and the session is freed.
    void read() {
        m_request = {};
        http::async_read(m_stream, m_buffer, m_request,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (!error) self->handle();
                         });
    }

private:
    void handle() {
        auto self = shared_from_this();
        const auto executor = m_stream.get_executor();
        (*m_handler)(m_request, [self, executor](HttpResponse response) {
            asio::post(executor, [self, response = std::move(response)]() mutable {
                self->write(std::move(response));
            });
        });
    }

    void write(HttpResponse response) {
        // The reply takes the request's HTTP version and keep-alive choice, and prepare_payload
        // sets the body length header.
        response.version(m_request.version());
        response.keep_alive(m_request.keep_alive());
        response.prepare_payload();
        // async_write needs the message to outlive the operation, so the message moves to the heap
        // and its completion handler co-owns it.
        auto shared = std::make_shared<HttpResponse>(std::move(response));
        http::async_write(m_stream, *shared,
                          [self = shared_from_this(), shared](beast::error_code error,
                                                              std::size_t) {
                              if (error) return;
                              // A kept-alive connection goes back to reading the next request.
                              // Otherwise only the sending side is shut down, and any error is
                              // ignored.
                              if (shared->keep_alive()) {
                                  self->read();
                              } else {
                                  beast::error_code ignored;
                                  self->m_stream.socket().shutdown(tcp::socket::shutdown_send,
                                                                   ignored);
                              }
                          });
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    HttpRequest m_request;
    std::shared_ptr<const HttpHandler> m_handler;
};

}  // namespace

struct LoopbackServer::Impl : std::enable_shared_from_this<LoopbackServer::Impl> {
    Impl(asio::io_context& io, HttpHandler h)
        : acceptor(io), handler(std::make_shared<const HttpHandler>(std::move(h))) {}

    void accept() {
        acceptor.async_accept([weak = weak_from_this()](beast::error_code error,
                                                        tcp::socket socket) {
            // Once the server has released Impl, a completing accept, including the one aborted by
            // the close in the destructor, finds nothing and stops.
            const auto self = weak.lock();
            if (!self) return;
            if (!error) std::make_shared<Session>(std::move(socket), self->handler)->read();
            // A failed accept does not end the loop; only a closed acceptor does.
            if (self->acceptor.is_open()) self->accept();
        });
    }

    tcp::acceptor acceptor;
    std::shared_ptr<const HttpHandler> handler;
};

std::expected<std::unique_ptr<LoopbackServer>, std::string> LoopbackServer::bind(
    asio::io_context& io, std::uint16_t port, HttpHandler handler) {
    auto impl = std::make_shared<Impl>(io, std::move(handler));
    beast::error_code error;
    // Each step runs only if the previous one succeeded, and the first error's message is
    // returned. With port 0 the system chooses, and port() reports the chosen number.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    impl->acceptor.open(endpoint.protocol(), error);
    if (!error) impl->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl->acceptor.bind(endpoint, error);
    if (!error) impl->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return std::unexpected(error.message());
    impl->accept();
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

LoopbackServer::LoopbackServer(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Closing cancels the pending accept. Open sessions carry on, because they share the handler
// rather than the server.
LoopbackServer::~LoopbackServer() {
    beast::error_code ignored;
    m_impl->acceptor.close(ignored);
}

std::uint16_t LoopbackServer::port() const { return m_impl->acceptor.local_endpoint().port(); }

HttpResponse make_response(unsigned status, std::string body, std::string_view content_type) {
    // 11 means HTTP/1.1. Session::write replaces it with the request's version before sending.
    HttpResponse response{static_cast<http::status>(status), 11};
    response.set(http::field::content_type, content_type);
    response.body() = std::move(body);
    return response;
}

}  // namespace harnwick::harness
