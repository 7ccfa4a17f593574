#pragma once
// A loopback HTTP server for the page harness, driven by one io_context on
// one thread (the harness's main thread). Connections are served side by
// side, as a browser opens several; each request goes to the handler, which
// answers once through `respond`, from any thread and at any time.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace harnwick::harness {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;
using Respond = std::function<void(HttpResponse response)>;
using HttpHandler = std::function<void(const HttpRequest& request, Respond respond)>;

class LoopbackServer {
public:
    // Listens on 127.0.0.1 at `port` (0: the system chooses).
    static std::expected<std::unique_ptr<LoopbackServer>, std::string> bind(
        boost::asio::io_context& io, std::uint16_t port, HttpHandler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const;

    struct Impl;

private:
    explicit LoopbackServer(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
};

// A response with the body and content type, ready to send.
HttpResponse make_response(unsigned status, std::string body, std::string_view content_type);

}  // namespace harnwick::harness
