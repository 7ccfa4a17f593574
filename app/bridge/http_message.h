#pragma once
// One HTTP request as the bridge sees it, and the answer it sends back. The
// server fills these from the wire; the fuzz target and the tests fill them from
// raw bytes through the same reader, so both see exactly what a client sent.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick {

// At most this much of a request body is read. Anything larger is cut off here,
// so an endless or huge body cannot grow memory.
inline constexpr std::size_t k_http_body_read_limit = 16'385;
// Header block (request line and fields) beyond this is refused.
inline constexpr std::size_t k_http_header_limit = 16'384;

struct HttpHeader {
    std::string name;   // as sent
    std::string value;  // as sent, without surrounding blanks
};

struct HttpRequest {
    std::string method;               // as sent: "GET" and "get" are different methods
    std::string target;               // the raw request target, query and all
    unsigned version = 11;            // 10 for HTTP/1.0, 11 for HTTP/1.1
    std::vector<HttpHeader> headers;  // in the order sent
    // What was read of the body, never more than k_http_body_read_limit bytes.
    std::string body;
    // The body went on past the read limit (or declared a length past it, in
    // which case none of it was read).
    bool body_over_limit = false;
};

struct HttpReply {
    unsigned status = 200;
    std::string body;  // JSON, sent with "Content-Type: application/json"
};

// The value of the first header called `name`, compared without regard to
// ASCII letter case.
std::optional<std::string_view> first_header(const HttpRequest& request, std::string_view name);

// Reads one request from a stream of bytes, a piece at a time, keeping to the
// limits above. The server feeds it what arrives on a connection; the fuzz
// target feeds it a whole buffer.
class HttpRequestReader {
public:
    enum class Status {
        need_more,  // nothing complete yet: feed more, or finish()
        complete,   // take() the request
        failed,     // not HTTP we can read: drop the connection
    };

    HttpRequestReader();
    ~HttpRequestReader();
    HttpRequestReader(const HttpRequestReader&) = delete;
    HttpRequestReader& operator=(const HttpRequestReader&) = delete;

    // Parses from `bytes`; `consumed` is how many of them were used. Bytes
    // after a complete request are left for the next one.
    Status feed(std::string_view bytes, std::size_t& consumed);
    // The peer sent no more (closed, timed out, failed). A request whose header
    // arrived is complete with the body read so far; one without is failed.
    Status finish();

    // The client waits for "100 Continue" before it sends the body.
    bool wants_continue() const;
    // The connection can carry another request after this one: the client asked
    // to keep it and the whole body was read.
    bool reusable() const;
    // Valid once feed() or finish() said complete.
    HttpRequest take();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Reads one whole request from `bytes` as the server would if the client sent
// them and then stopped; none when the server would drop the connection.
std::optional<HttpRequest> parse_http_request(std::string_view bytes);

// The reply as it goes on the wire: status line, "Content-Type:
// application/json", the length, whether the connection stays, the body.
// `http_version` is the request's (10 or 11). The answer to a HEAD request
// (`to_head`) stops after the header: it keeps the status and the length the
// body would have had, and a body there would be read as the next reply.
std::string serialize_http_reply(const HttpReply& reply, unsigned http_version, bool keep_alive,
                                 bool to_head = false);

}  // namespace harnwick
