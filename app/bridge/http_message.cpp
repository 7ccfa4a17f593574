/*
 * Wraps Boost.Beast's request parser in an incremental reader that is fed bytes as they arrive,
 * and turns replies into wire bytes. feed hands bytes to the parser until it needs more, fails or
 * finishes. finish is called when the connection ends before the request completes, and take then
 * copies the message out. The Impl flags record how reading ended: a body over the read limit, or
 * one cut short, still yields a request but makes the connection not reusable. first_header and
 * the reply writer are standalone helpers over the same types.
 */
#include "app/bridge/http_message.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <sstream>

namespace harnwick {

namespace http = boost::beast::http;

namespace {

// Folds only ASCII A to Z; every other byte must match exactly, so the result never depends on a
// locale.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<unsigned char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<unsigned char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The first matching header wins and later duplicates are ignored.
std::optional<std::string_view> first_header(const HttpRequest& request, std::string_view name) {
    for (const auto& header : request.headers) {
        if (ascii_iequals(header.name, name)) {
            return std::string_view(header.value);
        }
    }
    return std::nullopt;
}

struct HttpRequestReader::Impl {
    http::request_parser<http::string_body> parser;
    bool body_planned = false;  // the header is in and the body's size was judged
    bool over_limit = false;
    bool cut_short = false;  // the body ended before its declared end
    bool done = false;
};

HttpRequestReader::HttpRequestReader() : m_impl(std::make_unique<Impl>()) {
    auto& parser = m_impl->parser;
    parser.header_limit(static_cast<std::uint32_t>(k_http_header_limit));
    // The declared length is judged by hand once the header is in (below), so
    // that a huge one still yields the request with an over-limit body.
    parser.body_limit(boost::none);
    // Non-eager, the parser returns once the header is complete, so the length check in feed runs
    // before any body byte is taken.
    parser.eager(false);
}

HttpRequestReader::~HttpRequestReader() = default;

// `consumed` tells the caller how many bytes the parser took; the rest belong to later input. Once
// reading is done, calls take nothing and report complete.
HttpRequestReader::Status HttpRequestReader::feed(std::string_view bytes, std::size_t& consumed) {
    consumed = 0;
    Impl& m = *m_impl;
    if (m.done) {
        return Status::complete;
    }
    auto& parser = m.parser;
    // One put may stop at the end of the header, so the loop goes on to hand the remaining bytes
    // to the body.
    while (true) {
        boost::system::error_code ec;
        const std::size_t used =
            parser.put(boost::asio::const_buffer(bytes.data() + consumed, bytes.size() - consumed),
                       ec);
        consumed += used;
        if (ec == http::error::need_more) {
            return Status::need_more;
        }
        if (ec == http::error::body_limit) {
            // A chunked body ran past the read limit: what came so far stays.
            m.over_limit = true;
            m.done = true;
            return Status::complete;
        }
        if (ec) {
            if (!parser.is_header_done()) {
                return Status::failed;
            }
            // A body that breaks off in garbage counts as read up to there.
            m.cut_short = true;
            m.done = true;
            return Status::complete;
        }
        if (parser.is_header_done() && !m.body_planned) {
            m.body_planned = true;
            const auto length = parser.content_length();
            // With the read limit of 16385, a Content-Length of 20000 ends reading here with an
            // empty body. A declared 16385 is read in full, and the handler then answers 413
            // because it exceeds k_max_tab_body.
            if (length && *length > k_http_body_read_limit) {
                // Refused without reading a byte of it.
                m.over_limit = true;
                m.done = true;
                return Status::complete;
            }
            // A chunked body declares no length; this limit makes the parser stop with body_limit
            // once it passes the read limit.
            parser.body_limit(std::uint64_t{k_http_body_read_limit});
        }
        if (parser.is_done()) {
            m.done = true;
            return Status::complete;
        }
        // used == 0 stops the loop when the parser makes no progress.
        if (consumed == bytes.size() || used == 0) {
            return Status::need_more;
        }
    }
}

// At end of stream, a request whose header arrived is kept with its body marked cut short; one
// without a complete header fails.
HttpRequestReader::Status HttpRequestReader::finish() {
    Impl& m = *m_impl;
    if (m.done) {
        return Status::complete;
    }
    if (!m.parser.is_header_done()) {
        return Status::failed;
    }
    m.cut_short = true;
    m.done = true;
    return Status::complete;
}

bool HttpRequestReader::wants_continue() const {
    const Impl& m = *m_impl;
    // Expect: 100-continue is only honoured from HTTP/1.1 on (version 11), and only while the body
    // is still to come.
    if (m.done || !m.parser.is_header_done() || m.parser.get().version() < 11) {
        return false;
    }
    const auto& fields = m.parser.get();
    const auto expect = fields.find(http::field::expect);
    return expect != fields.end() &&
           ascii_iequals(std::string_view(expect->value().data(), expect->value().size()),
                         "100-continue");
}

bool HttpRequestReader::reusable() const {
    const Impl& m = *m_impl;
    // Only a request read completely and within the limit, whose keep_alive allows it, leaves the
    // connection open for another.
    return m.done && !m.over_limit && !m.cut_short && m.parser.is_done() &&
           m.parser.get().keep_alive();
}

HttpRequest HttpRequestReader::take() {
    Impl& m = *m_impl;
    auto& message = m.parser.get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.version = message.version();
    for (const auto& field : message) {
        request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    }
    request.body = std::move(message.body());
    // Caps the body at the read limit and marks it over limit, so the handler never sees more than
    // k_http_body_read_limit bytes.
    if (request.body.size() > k_http_body_read_limit) {
        request.body.resize(k_http_body_read_limit);
        m.over_limit = true;
    }
    request.body_over_limit = m.over_limit;
    return request;
}

// One-shot parse of a byte string; any bytes after a complete request are ignored.
std::optional<HttpRequest> parse_http_request(std::string_view bytes) {
    HttpRequestReader reader;
    std::size_t consumed = 0;
    auto status = reader.feed(bytes, consumed);
    if (status == HttpRequestReader::Status::need_more) {
        status = reader.finish();
    }
    if (status != HttpRequestReader::Status::complete) {
        return std::nullopt;
    }
    return reader.take();
}

std::string serialize_http_reply(const HttpReply& reply, unsigned http_version, bool keep_alive,
                                 bool to_head) {
    http::response<http::string_body> response;
    // Any version other than 1.0 is answered as HTTP/1.1.
    response.version(http_version == 10 ? 10 : 11);
    response.result(reply.status);
    response.set(http::field::content_type, "application/json");
    response.keep_alive(keep_alive);
    response.body() = reply.body;
    response.prepare_payload();
    std::ostringstream out;
    // For a HEAD reply only the header is written, but its Content-Length, set by prepare_payload,
    // still gives the body's size.
    if (to_head) {
        out << response.base();
    } else {
        out << response;
    }
    return std::move(out).str();
}

}  // namespace harnwick
