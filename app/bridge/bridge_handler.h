#pragma once
// The bridge's answer to one HTTP request: the starting guard, the origin and
// host rules, the routes and the pairing check. It reaches the rest of the
// program only through BridgeHost, so it can be driven from raw bytes (the fuzz
// target) as well as from the server.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/bridge/bridge_report.h"
#include "app/bridge/http_message.h"

namespace harnwick {

// Accepted beginnings of an `Origin` header: the pages of browser extensions.
inline constexpr std::array<std::string_view, 4> k_origin_prefixes = {
    "chrome-extension://", "moz-extension://", "extension://", "safari-web-extension://"};

// Largest accepted tab report body; one byte less than what is read of a body,
// so a body that fills the read limit is known to be too large.
inline constexpr std::size_t k_max_tab_body = 16'384;
static_assert(k_max_tab_body + 1 == k_http_body_read_limit);

// What the bridge needs from the running program.
class BridgeHost {
public:
    virtual ~BridgeHost() = default;
    // The pairing token, copied under the state lock; none while the program's
    // state is not yet in place. An empty token pairs no report.
    virtual std::optional<std::string> pairing_token() = 0;
    // Records an accepted report, publishes the new state and gives the answer.
    virtual TabReply accept_tab_report(const TabReport& report) = 0;
};

// An `Origin` value that a browser extension's page would send.
bool origin_allowed(std::string_view origin);
// A `Host` value that addresses the bridge itself on `port`: 127.0.0.1,
// localhost or [::1]. A page whose own name was pointed at 127.0.0.1 sends its
// own name here, and is refused.
bool host_allowed(std::string_view host, std::uint16_t port);

// The reply to `request` on a bridge listening on `port`.
HttpReply handle_bridge_request(const HttpRequest& request, BridgeHost& host, std::uint16_t port);

}  // namespace harnwick
