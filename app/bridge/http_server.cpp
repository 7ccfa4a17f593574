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

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

#include "app/bridge/listen_socket.h"

namespace harnwick {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t k_read_chunk = 4096;
// After a last reply the connection is held a moment longer and whatever the
// client still sends is thrown away, so that closing with unread bytes does not
// reset the connection before the client has read its answer.
constexpr std::chrono::milliseconds k_linger_time{1000};
constexpr std::size_t k_linger_bytes = 1 << 20;

constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";

// How long the system holds a connection that has sent nothing before it
// hands it over all the same, to be judged like any other.
constexpr std::chrono::seconds k_defer_accept_wait{5};

// Socket work done between two requests handed out: enough for everything a
// full house of connections has ready, bounded so that a flood of connections
// cannot hold the requests back.
constexpr int k_io_between_requests = 256;

class Connection;

}  // namespace

struct HttpServer::Impl {
    explicit Impl(HttpServerOptions opts) : options(opts) {}

    void start_accept();
    void admit(tcp::socket socket);
    // Closes the connection that can best give way to a newcomer.
    void make_room();
    void forget(const Connection* connection);
    // One handler's worth of work; false once nothing more can happen.
    bool run_one();
    // Runs what socket work is ready, without waiting for more.
    void poll_some();

    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_retry{io};
    HttpServerOptions options;
    // Requests waiting for the handler, in the order they came. A request sent
    // before the reply to the one ahead of it had left waits behind every
    // request that was not, so clients that pipeline cannot crowd out those
    // that wait for their answers.
    std::deque<HttpIncoming> ready;
    std::deque<HttpIncoming> pipelined;
    std::vector<std::shared_ptr<Connection>> connections;  // every open one
    std::uint16_t port = 0;
};

namespace {

// One client connection. It reads one request at a time and reads nothing more
// until that request's reply has left, so a client that sends and never reads
// fills its own socket buffers and then waits alone, with one reply pending.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    enum class Phase { reading, queued, writing, lingering, closed };

    Connection(tcp::socket socket, HttpServer::Impl& server)
        : m_socket(std::move(socket)),
          m_timer(m_socket.get_executor()),
          m_server(server),
          m_last_request(Clock::now()) {}

    void start() {
        m_reader = std::make_unique<HttpRequestReader>();
        m_continue_sent = false;
        m_timed_out = false;
        m_idle = m_answered > 0 && !m_pipelined;
        m_phase = Phase::reading;
        arm(m_server.options.read_timeout);
        take_buffered();
    }

    // Starts the reply on its way; the next request of this connection is read
    // once it has left.
    void send(const HttpReply& reply) {
        if (m_phase != Phase::queued) {
            return;  // closed to make room while the request waited
        }
        m_out = serialize_http_reply(reply, m_version, m_keep, m_head);
        m_phase = Phase::writing;
        arm(m_server.options.write_timeout);
        asio::async_write(m_socket, asio::buffer(m_out),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                              self->on_written(ec);
                          });
    }

    void close() {
        if (m_phase == Phase::closed) {
            return;
        }
        const auto keep = shared_from_this();
        m_phase = Phase::closed;
        error_code ignored;
        m_socket.close(ignored);
        disarm();
        m_server.forget(this);
    }

    // Which connection gives way to a newcomer at the cap, lowest first: one
    // already on its way out, then one kept alive and idle since its last
    // answer, then any other by how long it has gone without delivering a
    // whole request. A request waiting for its answer goes last.
    int eviction_rank() const {
        switch (m_phase) {
            case Phase::lingering:
            case Phase::closed: return 0;
            case Phase::reading: return m_idle ? 1 : 2;
            case Phase::writing: return 2;
            case Phase::queued: return 3;
        }
        return 2;
    }
    Clock::time_point last_request() const { return m_last_request; }

private:
    // One deadline at a time: the request's arrival, the reply's departure or
    // the linger. A wake-up from a deadline since replaced is ignored.
    void arm(std::chrono::milliseconds after) {
        const unsigned generation = ++m_deadline;
        m_timer.expires_after(after);
        m_timer.async_wait([self = shared_from_this(), generation](error_code ec) {
            if (!ec && generation == self->m_deadline) {
                self->on_deadline();
            }
        });
    }

    void disarm() {
        ++m_deadline;
        m_timer.cancel();
    }

    void on_deadline() {
        switch (m_phase) {
            case Phase::reading: {
                // Stops the read in progress: what arrived is judged as if the
                // client had stopped sending there.
                m_timed_out = true;
                error_code ignored;
                m_socket.cancel(ignored);
                break;
            }
            case Phase::writing:
            case Phase::lingering: close(); break;
            case Phase::queued:
            case Phase::closed: break;
        }
    }

    // Feeds what is already buffered (a pipelined request, or the rest of one)
    // before asking the socket for more.
    void take_buffered() {
        if (m_buffer.size() > 0) {
            const auto data = m_buffer.cdata();
            std::size_t consumed = 0;
            const auto status =
                m_reader->feed(std::string_view(static_cast<const char*>(data.data()), data.size()),
                               consumed);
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
            asio::async_write(m_socket, asio::buffer(k_continue.data(), k_continue.size()),
                              [self = shared_from_this()](error_code ec, std::size_t) {
                                  if (ec) {
                                      self->on_read(ec, 0);
                                  } else {
                                      self->read_more();
                                  }
                              });
            return;
        }
        read_more();
    }

    void read_more() {
        if (m_timed_out) {
            // The deadline passed while the last piece was being taken in.
            on_read(asio::error::timed_out, 0);
            return;
        }
        m_socket.async_read_some(m_buffer.prepare(k_read_chunk),
                                 [self = shared_from_this()](error_code ec, std::size_t n) {
                                     self->on_read(ec, n);
                                 });
    }

    void on_read(error_code ec, std::size_t n) {
        if (m_phase != Phase::reading) {
            return;  // closed meanwhile
        }
        if (ec) {
            // Closed, failed or past its deadline: a request whose header
            // arrived is answered with the body it got, and the connection
            // closes after that answer.
            if (m_reader->finish() == HttpRequestReader::Status::complete) {
                m_keep = false;
                hand_over();
            } else {
                close();
            }
            return;
        }
        m_buffer.commit(n);
        if (n > 0) {
            m_idle = false;
        }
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
        m_phase = Phase::queued;
        m_idle = false;
        m_last_request = Clock::now();
        disarm();
        auto& queue = m_pipelined ? m_server.pipelined : m_server.ready;
        queue.push_back({std::move(request), shared_from_this()});
    }

    void on_written(error_code ec) {
        if (m_phase != Phase::writing) {
            return;  // closed meanwhile
        }
        m_out.clear();
        ++m_answered;
        // Whatever the client has sent meanwhile was sent before it had its answer.
        error_code unknown;
        m_pipelined = m_buffer.size() > 0 || m_socket.available(unknown) > 0;
        if (ec) {
            close();
        } else if (m_keep) {
            start();
        } else {
            linger();
        }
    }

    void linger() {
        m_phase = Phase::lingering;
        error_code ec;
        m_socket.shutdown(tcp::socket::shutdown_send, ec);
        if (ec) {
            close();
            return;
        }
        arm(k_linger_time);
        drain();
    }

    void drain() {
        m_buffer.clear();
        m_socket.async_read_some(m_buffer.prepare(k_read_chunk),
                                 [self = shared_from_this()](error_code ec, std::size_t n) {
                                     if (self->m_phase != Phase::lingering) {
                                         return;
                                     }
                                     self->m_drained += n;
                                     if (ec || self->m_drained >= k_linger_bytes) {
                                         self->close();
                                     } else {
                                         self->drain();
                                     }
                                 });
    }

    tcp::socket m_socket;
    asio::steady_timer m_timer;
    HttpServer::Impl& m_server;
    beast::flat_buffer m_buffer;
    std::unique_ptr<HttpRequestReader> m_reader;
    Phase m_phase = Phase::reading;
    unsigned m_deadline = 0;  // generation of the deadline in force
    bool m_timed_out = false;
    bool m_continue_sent = false;
    // Kept alive after an answer, and nothing of the next request came yet.
    bool m_idle = false;
    bool m_pipelined = false;          // the next request was sent before the last answer left
    Clock::time_point m_last_request;  // accepted, or last delivered a whole request
    unsigned m_answered = 0;
    bool m_keep = false;
    unsigned m_version = 11;
    bool m_head = false;  // the request being answered is a HEAD
    std::size_t m_drained = 0;
    std::string m_out;  // the one reply on its way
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
        // The next accept is under way first, so a failure while admitting
        // this one costs this one only.
        start_accept();
        admit(std::move(socket));
    });
}

void HttpServer::Impl::admit(tcp::socket socket) {
    // A newcomer is always served: whoever can best spare its place makes
    // room, so holding connections open cannot shut anyone out.
    while (!connections.empty() && connections.size() >= options.max_connections) {
        make_room();
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(std::move(socket), *this);
    connections.push_back(connection);
    connection->start();
}

void HttpServer::Impl::make_room() {
    const auto victim =
        std::min_element(connections.begin(), connections.end(), [](const auto& a, const auto& b) {
            return std::pair(a->eviction_rank(), a->last_request()) <
                   std::pair(b->eviction_rank(), b->last_request());
        });
    const std::shared_ptr<Connection> closing = *victim;
    closing->close();
}

void HttpServer::Impl::forget(const Connection* connection) {
    const auto at = std::find_if(connections.begin(), connections.end(),
                                 [&](const auto& held) { return held.get() == connection; });
    if (at != connections.end()) {
        std::iter_swap(at, connections.end() - 1);
        connections.pop_back();
    }
}

void HttpServer::Impl::poll_some() {
    for (int i = 0; i < k_io_between_requests; ++i) {
        try {
            if (io.stopped() || io.poll_one() == 0) {
                return;
            }
        } catch (const std::exception&) {
            // As in run_one.
        }
    }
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
        defer_accept(impl->acceptor, k_defer_accept_wait);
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

std::uint16_t HttpServer::port() const { return m_impl->port; }

std::optional<HttpIncoming> HttpServer::receive() {
    // Connections move on between requests too, so one that just arrived
    // does not wait behind every request already queued.
    m_impl->poll_some();
    while (m_impl->ready.empty() && m_impl->pipelined.empty()) {
        if (!m_impl->run_one()) {
            return std::nullopt;
        }
    }
    auto& queue = m_impl->ready.empty() ? m_impl->pipelined : m_impl->ready;
    HttpIncoming next = std::move(queue.front());
    queue.pop_front();
    return next;
}

void HttpServer::respond(HttpIncoming& incoming, const HttpReply& reply) {
    auto connection = std::static_pointer_cast<Connection>(std::move(incoming.connection));
    if (connection) {
        connection->send(reply);
    }
}

void HttpServer::close_unanswered(HttpIncoming& incoming) {
    auto connection = std::static_pointer_cast<Connection>(std::move(incoming.connection));
    if (connection) {
        connection->close();
    }
}

void HttpServer::stop() { m_impl->io.stop(); }

}  // namespace harnwick
