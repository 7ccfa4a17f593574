#pragma once
// Absolute addresses as the updater reads them: the configured endpoint, the
// bundle address of a manifest and where a transfer ended after redirects.

#include <optional>
#include <string>
#include <string_view>

namespace harnwick {

struct WebAddress {
    std::string scheme;  // lower case
    std::string host;
    std::string text;  // the whole address as the parser writes it back
};

// None unless `text` is one absolute address with a scheme and a host, with
// nothing around it.
std::optional<WebAddress> parse_web_address(std::string_view text);

// Whether `text` is an absolute https address.
bool is_https_address(std::string_view text);

}  // namespace harnwick
