#include "app/updates/web_address.h"

#include <curl/curl.h>

#include <memory>

namespace harnwick {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
    const std::unique_ptr<char, TextDeleter> owned(raw);
    return std::string(raw);
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view text) {
    // The parser wants a C string: an embedded NUL would cut the address
    // short, so it is no address at all.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    const std::string input(text);
    // Any scheme parses, so "ftp://..." is an address (just not one we use).
    if (curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    auto host = part(url.get(), CURLUPART_HOST);
    auto whole = part(url.get(), CURLUPART_URL);
    if (!scheme || !host || host->empty() || !whole) return std::nullopt;
    return WebAddress{std::move(*scheme), std::move(*host), std::move(*whole)};
}

bool is_https_address(std::string_view text) {
    const auto address = parse_web_address(text);
    return address && address->scheme == "https";
}

}  // namespace harnwick
