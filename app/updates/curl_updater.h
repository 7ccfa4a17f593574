#pragma once
// The real updater: the manifest and the bundle over HTTPS (https_client.h),
// the release chosen by version and platform (release_manifest.h), the
// bundle's minisign signature checked against the configured key
// (minisign.h) before a byte of it is handed on, and the install in place of
// the program's own file (app/program_file.h).

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/updates/updater.h"

namespace harnwick {

inline constexpr std::size_t k_manifest_max_bytes = 1024 * 1024;
// The whole bundle is held in memory until it is installed.
inline constexpr std::size_t k_bundle_max_bytes = 256 * 1024 * 1024;

struct CurlUpdaterOptions {
    std::string endpoint;      // the manifest's https address
    UpdaterSettings settings;  // the public key (Base64 of the minisign key file)
    SemVer current_version;
    std::string platform;          // the manifest's name, k_update_platform
    std::string installer_kind;    // tried first as "{platform}-{kind}"; empty: none
    std::filesystem::path target;  // the executable an install replaces
    std::size_t manifest_max_bytes = k_manifest_max_bytes;
    std::size_t bundle_max_bytes = k_bundle_max_bytes;
    std::chrono::milliseconds connect_timeout{15'000};
    std::chrono::milliseconds manifest_timeout{60'000};
    std::chrono::milliseconds bundle_timeout{15 * 60'000};
    // Trusted certificate authorities instead of the system's: tests hand
    // their own here. Release builds never set it.
    std::optional<std::filesystem::path> ca_file;
};

// Fails for an endpoint that is not an absolute https address or a public
// key that is not a minisign Ed25519 key.
std::expected<std::shared_ptr<Updater>, std::string> make_curl_updater(CurlUpdaterOptions options);

// The options of the running program for `endpoint`: the configured key,
// this version, this platform and the program's own file.
std::expected<CurlUpdaterOptions, std::string> program_updater_options(std::string endpoint);

}  // namespace harnwick
