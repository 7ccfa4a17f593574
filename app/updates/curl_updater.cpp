/*
 * Builds the HTTPS updater. check fetches the manifest and picks the offered release, download
 * fetches and verifies the bundle, and install writes it over the configured executable.
 * make_curl_updater validates the endpoint and parses the public key once, so each updater holds
 * an already parsed key. program_updater_options fills the options for the running program.
 */
#include "app/updates/curl_updater.h"

#include <utility>

#include "app/program_file.h"
#include "app/updates/https_client.h"
#include "app/updates/minisign.h"
#include "app/updates/release_manifest.h"
#include "app/updates/web_address.h"

namespace harnwick {

namespace {

// Only 200 to 299 count as success; a 404 or 500 becomes an error naming the status.
constexpr bool successful(long status) { return status >= 200 && status <= 299; }

class CurlUpdater final : public Updater {
public:
    CurlUpdater(CurlUpdaterOptions options, MinisignPublicKey key)
        : m_options(std::move(options)), m_key(key) {}

    std::expected<std::optional<Update>, std::string> check() override {
        auto response =
            https_get(request(m_options.endpoint, "application/json", "update manifest",
                              m_options.manifest_max_bytes, m_options.manifest_timeout));
        if (!response) return std::unexpected(std::move(response.error()));
        if (!successful(response->status)) {
            return std::unexpected("Manifest request failed with status: " +
                                   std::to_string(response->status));
        }
        // The view borrows the response's bytes and is used only while the response is alive.
        const std::string_view text(reinterpret_cast<const char*>(response->body.data()),
                                    response->body.size());
        auto manifest = read_release_manifest(text);
        if (!manifest) return std::unexpected(std::move(manifest.error()));
        return offered_update(*manifest, m_options.current_version, m_options.platform,
                              m_options.installer_kind);
    }

    std::expected<std::vector<std::uint8_t>, std::string> download(const Update& update) override {
        // The signature is read and its key matched first: a release signed by
        // another key is refused without fetching its bundle.
        auto signature = read_update_signature(update.signature);
        if (!signature) return std::unexpected(std::move(signature.error()));
        if (auto same_key = check_signing_key(m_key, *signature); !same_key) {
            return std::unexpected(std::move(same_key.error()));
        }
        // The address is checked before any network traffic for the bundle, so a non-https url
        // never reaches https_get.
        if (!is_https_address(update.url)) {
            return std::unexpected("The release's download address is not an https address: " +
                                   update.url);
        }
        auto response = https_get(request(update.url, "application/octet-stream", "update bundle",
                                          m_options.bundle_max_bytes, m_options.bundle_timeout));
        if (!response) return std::unexpected(std::move(response.error()));
        if (!successful(response->status)) {
            return std::unexpected("Download request failed with status: " +
                                   std::to_string(response->status));
        }
        if (response->body.empty()) return std::unexpected("The update bundle is empty");
        // Bytes are handed back only after the signature verifies over the whole body; on any
        // failure only the error text comes back and the body is dropped.
        if (auto verified = verify_minisign(m_key, *signature, response->body); !verified) {
            return std::unexpected(std::move(verified.error()));
        }
        return std::move(response->body);
    }

    // The update itself is ignored: only the verified bytes and the configured target path are
    // used.
    std::expected<void, std::string> install(const Update&,
                                             std::span<const std::uint8_t> bytes) override {
        return replace_executable(m_options.target, bytes);
    }

private:
    // Connect timeout and certificate file come from the options for every request, while the
    // total timeout differs per call: by default 60 s for the manifest and 15 minutes for the
    // bundle.
    HttpsGet request(std::string url, std::string accept, std::string what, std::size_t max_bytes,
                     std::chrono::milliseconds total_timeout) const {
        return HttpsGet{
            .url = std::move(url),
            .accept = std::move(accept),
            .what = std::move(what),
            .max_bytes = max_bytes,
            .connect_timeout = m_options.connect_timeout,
            .total_timeout = total_timeout,
            .ca_file = m_options.ca_file,
        };
    }

    const CurlUpdaterOptions m_options;
    const MinisignPublicKey m_key;
};

}  // namespace

std::expected<std::shared_ptr<Updater>, std::string> make_curl_updater(CurlUpdaterOptions options) {
    if (!is_https_address(options.endpoint)) {
        return std::unexpected("The update address is not an https address: " + options.endpoint);
    }
    // A key that fails to parse stops construction here, instead of surfacing at each download.
    auto key = read_update_public_key(options.settings.pubkey);
    if (!key) return std::unexpected(std::move(key.error()));
    return std::make_shared<CurlUpdater>(std::move(options), *key);
}

std::expected<CurlUpdaterOptions, std::string> program_updater_options(std::string endpoint) {
    // Fails when the program's own file cannot be located, since there is then nothing to replace.
    auto target = running_executable();
    if (!target) return std::unexpected(std::move(target.error()));
    // installer_kind is left empty, and the size limits and timeouts keep their defaults.
    CurlUpdaterOptions options;
    options.endpoint = std::move(endpoint);
    options.settings = UpdaterSettings{.pubkey = update_public_key(), .install_mode = "passive"};
    options.current_version = app_identity().version;
    options.platform = std::string(k_update_platform);
    options.target = std::move(*target);
    return options;
}

}  // namespace harnwick
