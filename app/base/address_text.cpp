/*
 * Splits addresses by hand into a lowered scheme and, for addresses with an authority, a host; the
 * rest and the host are views into the caller's text.
 */
#include "app/base/address_text.h"

#include "app/base/ascii_text.h"

namespace harnwick {

std::optional<AddressScheme> split_scheme(std::string_view address) {
    const std::size_t colon = address.find(':');
    // A leading colon, as in ":x", gives none because the scheme would be empty.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return AddressScheme{lowercase_ascii(address.substr(0, colon)), address.substr(colon + 1)};
}

std::optional<std::string_view> authority_host(std::string_view rest) {
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    // Cutting at the last @ means "a@b@host" yields "host".
    if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    // Only what follows a bracketed address's closing bracket can be a port.
    const auto close = host.find(']');
    if (host.starts_with('[') && close != std::string_view::npos) return host.substr(0, close + 1);
    // "example.com:443" is cut at its colon to "example.com", while "[::1]:8080" took the bracket
    // branch and gave "[::1]".
    return host.substr(0, host.find(':'));
}

}  // namespace harnwick
