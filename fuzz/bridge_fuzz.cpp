// Raw bytes as one whole HTTP request to the bridge, read the way the server
// reads a connection (all at once, and again in small pieces), answered by the
// bridge's request handling; and the same bytes as a tab report body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/base/constant_time.h"
#include "app/bridge/bridge_handler.h"
#include "app/bridge/bridge_report.h"
#include "app/bridge/http_message.h"

namespace {

using namespace harnwick;

class FuzzHost : public BridgeHost {
public:
    std::optional<std::string> pairing_token() override {
        return std::string("0123456789abcdef0123456789abcdef");
    }
    TabReply accept_tab_report(const TabReport& report) override {
        // Echo the report's texts back so the reply writer sees hostile text.
        return {report.title.empty() ? std::nullopt : std::optional(report.title),
                report.browser.empty() ? std::nullopt : std::optional(report.url)};
    }
};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void answer(const HttpRequest& request) {
    check(request.body.size() <= k_http_body_read_limit);
    FuzzHost host;
    const HttpReply reply = handle_bridge_request(request, host, 47615);
    check(reply.status == 200 || reply.status == 400 || reply.status == 401 ||
          reply.status == 403 || reply.status == 404 || reply.status == 413);
    check(nlohmann::json::accept(reply.body));
    const bool to_head = request.method == "HEAD";
    const std::string wire = serialize_http_reply(reply, request.version, false, to_head);
    check(wire.starts_with("HTTP/1."));
    check(!to_head || wire.ends_with("\r\n\r\n"));
}

// Feeds `bytes` in pieces of `piece` bytes, keeping the unread rest as a
// connection's buffer does.
std::optional<HttpRequest> read_in_pieces(std::string_view bytes, std::size_t piece) {
    HttpRequestReader reader;
    std::string buffered;
    std::size_t at = 0;
    while (true) {
        const std::size_t take = std::min(piece, bytes.size() - at);
        buffered.append(bytes.substr(at, take));
        at += take;
        std::size_t consumed = 0;
        const auto status = reader.feed(buffered, consumed);
        check(consumed <= buffered.size());
        buffered.erase(0, consumed);
        if (status == HttpRequestReader::Status::complete) {
            return reader.take();
        }
        if (status == HttpRequestReader::Status::failed) {
            return std::nullopt;
        }
        if (at == bytes.size()) {
            if (reader.finish() == HttpRequestReader::Status::complete) {
                return reader.take();
            }
            return std::nullopt;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto whole = parse_http_request(bytes);
    if (whole) {
        answer(*whole);
    }
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
    const auto pieces = read_in_pieces(bytes, piece);
    // However the bytes arrive, the same request comes out.
    check(whole.has_value() == pieces.has_value());
    if (whole && pieces) {
        check(whole->method == pieces->method && whole->target == pieces->target &&
              whole->body == pieces->body && whole->body_over_limit == pieces->body_over_limit);
    }

    const auto report = read_tab_report(bytes);
    if (report) {
        check(bytes.find('\0') == std::string_view::npos);
        check(constant_time_equal(report->token, report->token));
        check(nlohmann::json::accept(tab_reply_json({report->title, report->url})));
    }
    return 0;
}
