#pragma once
// One HTTPS GET for the updater, on libcurl: https only, also after
// redirects (at most k_https_max_redirects, never to another scheme),
// certificate and host checks on, connect and total timeouts, and a size
// limit that stops the transfer as soon as the body passes it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick {

inline constexpr long k_https_max_redirects = 5;

struct HttpsGet {
    std::string url;
    std::string accept;  // the Accept header
    std::string what;    // names the body in errors: "update manifest"
    std::size_t max_bytes = 0;
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{60'000};
    // Trusted certificate authorities instead of the system's; tests only.
    std::optional<std::filesystem::path> ca_file;
};

struct HttpsResponse {
    long status = 0;
    std::vector<std::uint8_t> body;
};

// The response whatever its status; an error for a transfer that failed, was
// refused or ended past the limit.
std::expected<HttpsResponse, std::string> https_get(const HttpsGet& request);

}  // namespace harnwick
