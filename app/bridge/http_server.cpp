#include "app/bridge/http_server.h"

// Asio's handler queues use a thread fence that GCC cannot instrument for the
// thread sanitizer and warns about; the io_context is driven by one thread.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <deque>
#include <exception>
#include <vector>

namespace harnwick {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t k_read_chunk = 4096;
// After a last reply the connection is held a moment longer and whatever the
// client still sends is thrown away, so that closing with unread bytes does not
// reset the connection before the client has read its answer.
constexpr std::chrono::milliseconds k_linger_time{1000};
constexpr std::size_t k_linger_bytes = 1 << 20;

constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";

class Connection;

}  // namespace

struct HttpServer::Impl {
    explicit Impl(HttpServerOptions opts) : options(opts) {}

    void start_accept();
    void admit(tcp::socket socket);
    // One handler's worth of work; false once nothing more can happen.
    bool run_one();

    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_retry{io};
    HttpServerOptions options;
    std::deque<HttpIncoming> ready;
    std::vector<std::weak_ptr<Connection>> connections;
    std::uint16_t port = 0;
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, HttpServer::Impl& server)
        : m_stream(std::move(socket)), m_server(server) {}

    void start() {
        m_reader = std::make_unique<HttpRequestReader>();
        m_continue_sent = false;
        m_stream.expires_after(m_server.options.read_timeout);
        take_buffered();
    }

    void send(const HttpReply& reply, std::shared_ptr<bool> done) {
        m_out = serialize_http_reply(reply, m_version, m_keep, m_head);
        m_stream.expires_after(m_server.options.write_timeout);
        asio::async_write(m_stream, asio::buffer(m_out),
                          [self = shared_from_this(), done](error_code ec, std::size_t) {
                              *done = true;
                              self->m_out.clear();
                              if (!ec && self->m_keep) {
                                  self->start();
                              } else if (!ec) {
                                  self->linger();
                              } else {
                                  self->close();
                              }
                          });
    }

private:
    // Feeds what is already buffered (a pipelined request, or the rest of one)
    // before asking the socket for more.
    void take_buffered() {
        if (m_buffer.size() > 0) {
            const auto data = m_buffer.cdata();
            std::size_t consumed = 0;
            const auto status = m_reader->feed(
                std::string_view(static_cast<const char*>(data.data()), data.size()), consumed);
            m_buffer.consume(consumed);
            if (status == HttpRequestReader::Status::complete) {
                deliver();
                return;
            }
            if (status == HttpRequestReader::Status::failed) {
                close();
                return;
            }
        }
        if (m_reader->wants_continue() && !m_continue_sent) {
            m_continue_sent = true;
            asio::async_write(m_stream, asio::buffer(k_continue.data(), k_continue.size()),
                              [self = shared_from_this()](error_code ec, std::size_t) {
                                  if (ec) {
                                      self->close();
                                  } else {
                                      self->read_more();
                                  }
                              });
            return;
        }
        read_more();
    }

    void read_more() {
        m_stream.async_read_some(m_buffer.prepare(k_read_chunk),
                                 [self = shared_from_this()](error_code ec, std::size_t n) {
                                     self->on_read(ec, n);
                                 });
    }

    void on_read(error_code ec, std::size_t n) {
        if (ec) {
            // Closed, timed out or failed: a request whose header arrived is
            // answered with the body it got.
            if (m_reader->finish() == HttpRequestReader::Status::complete) {
                m_keep = false;
                hand_over();
            } else {
                close();
            }
            return;
        }
        m_buffer.commit(n);
        take_buffered();
    }

    void deliver() {
        m_keep = m_reader->reusable();
        hand_over();
    }

    void hand_over() {
        HttpRequest request = m_reader->take();
        m_version = request.version;
        // Methods are case-sensitive: "head" is another method, answered whole.
        m_head = request.method == "HEAD";
        m_server.ready.push_back({std::move(request), shared_from_this()});
    }

    void linger() {
        error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) {
            close();
            return;
        }
        m_stream.expires_after(k_linger_time);
        drain();
    }

    void drain() {
        m_buffer.clear();
        m_stream.async_read_some(m_buffer.prepare(k_read_chunk),
                                 [self = shared_from_this()](error_code ec, std::size_t n) {
                                     self->m_drained += n;
                                     if (ec || self->m_drained >= k_linger_bytes) {
                                         self->close();
                                     } else {
                                         self->drain();
                                     }
                                 });
    }

    void close() {
        m_stream.close();
    }

    beast::tcp_stream m_stream;
    HttpServer::Impl& m_server;
    beast::flat_buffer m_buffer;
    std::unique_ptr<HttpRequestReader> m_reader;
    bool m_continue_sent = false;
    bool m_keep = false;
    unsigned m_version = 11;
    bool m_head = false;  // the request being answered is a HEAD
    std::size_t m_drained = 0;
    std::string m_out;
};

}  // namespace

void HttpServer::Impl::start_accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors and the like: try again shortly rather than
            // spin or give up on the listening socket.
            accept_retry.expires_after(std::chrono::milliseconds(50));
            accept_retry.async_wait([this](error_code wait_ec) {
                if (!wait_ec) {
                    start_accept();
                }
            });
            return;
        }
        admit(std::move(socket));
        start_accept();
    });
}

void HttpServer::Impl::admit(tcp::socket socket) {
    std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
    if (connections.size() >= options.max_connections) {
        error_code ec;
        socket.close(ec);
        return;
    }
    auto connection = std::make_shared<Connection>(std::move(socket), *this);
    connections.push_back(connection);
    connection->start();
}

bool HttpServer::Impl::run_one() {
    while (true) {
        try {
            return !io.stopped() && io.run_one() > 0;
        } catch (const std::exception&) {
            // A handler that failed (out of memory, in practice) costs its own
            // connection only; the server goes on.
        }
    }
}

std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::bind(
    const std::string& address, std::uint16_t port, HttpServerOptions options) {
    auto impl = std::make_unique<Impl>(options);
    error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    const tcp::endpoint endpoint(ip, port);
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        // Lets a restart bind again over connections still in TIME_WAIT; a port
        // another program listens on stays refused.
        impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        impl->acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (!ec) {
        impl->port = impl->acceptor.local_endpoint(ec).port();
    }
    if (ec) {
        return std::unexpected(ec.message());
    }
    impl->start_accept();
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::port() const {
    return m_impl->port;
}

std::optional<HttpIncoming> HttpServer::receive() {
    while (m_impl->ready.empty()) {
        if (!m_impl->run_one()) {
            return std::nullopt;
        }
    }
    HttpIncoming next = std::move(m_impl->ready.front());
    m_impl->ready.pop_front();
    return next;
}

void HttpServer::respond(HttpIncoming& incoming, const HttpReply& reply) {
    auto connection = std::static_pointer_cast<Connection>(std::move(incoming.connection));
    if (!connection) {
        return;
    }
    auto done = std::make_shared<bool>(false);
    connection->send(reply, done);
    connection.reset();
    while (!*done && m_impl->run_one()) {
    }
}

void HttpServer::stop() {
    m_impl->io.stop();
}

}  // namespace harnwick
