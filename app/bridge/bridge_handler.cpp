/*
 * Answers one bridge request with its checks in a fixed order. A program not yet ready gets 503.
 * Next, a foreign Origin, or a Host that does not name the bridge, gets 403. Only then does the
 * route decide. Only POST /v1/tab reaches the host's state, and only after the size, parse and
 * token checks pass; every refusal carries a JSON error body.
 */
#include "app/bridge/bridge_handler.h"

#include <fmt/format.h>

#include "app/base/ascii_text.h"
#include "app/base/constant_time.h"

namespace harnwick {

namespace {

HttpReply error_reply(unsigned status, std::string_view text) {
    return {status, error_reply_json(text)};
}

}  // namespace

bool origin_allowed(std::string_view origin) {
    for (const auto prefix : k_origin_prefixes) {
        if (origin.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

bool host_allowed(std::string_view host, std::uint16_t port) {
    const std::string lowered = lowercase_ascii(host);
    for (const std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
        // The match is exact after lower-casing, port included: "LOCALHOST:47615" passes on port
        // 47615, while a bare "localhost" fails.
        if (lowered == fmt::format("{}:{}", name, port)) {
            return true;
        }
    }
    return false;
}

HttpReply handle_bridge_request(const HttpRequest& request, BridgeHost& host, std::uint16_t port) {
    const auto origin = first_header(request, "Origin");

    // Asked first, so a program that is still starting answers 503 even for unknown routes.
    const auto token = host.pairing_token();
    if (!token) {
        return error_reply(503, "starting");
    }

    // A request with no Origin header passes this check.
    if (origin && !origin_allowed(*origin)) {
        return error_reply(403, "forbidden");
    }
    // Every Host header must pass, not just the first; a request with none passes.
    for (const auto& header : request.headers) {
        if (lowercase_ascii(header.name) == "host" && !host_allowed(header.value, port)) {
            return error_reply(403, "forbidden");
        }
    }

    if (request.method == "GET" && request.target == "/v1/hello") {
        return {200, hello_reply_json()};
    }
    if (request.method == "POST" && request.target == "/v1/tab") {
        // body_over_limit covers bodies the reader stopped or cut at its read limit.
        if (request.body_over_limit || request.body.size() > k_max_tab_body) {
            return error_reply(413, "too large");
        }
        const auto report = read_tab_report(request.body);
        if (!report) {
            return error_reply(400, "bad request");
        }
        // Setup always stores a token; should it ever be empty, it pairs
        // nothing rather than every report that sends an empty one.
        if (token->empty() || !constant_time_equal(report->token, *token)) {
            return error_reply(401, "not paired");
        }
        return {200, tab_reply_json(host.accept_tab_report(*report))};
    }
    // Known paths with the other method land here too: POST /v1/hello gets 404.
    return error_reply(404, "not found");
}

}  // namespace harnwick
