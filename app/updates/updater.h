#pragma once
// The updater the updates thread and install_update talk to: it checks the
// release manifest, downloads and verifies a release's bundle and installs
// it. One real implementation exists (curl_updater.h); the interface is the
// seam where tests put a scripted one for the loop's timing.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harnwick {

// A release newer than the running program, as the manifest described it.
struct Update {
    std::string version;    // the release's version text
    std::string url;        // its bundle, an https address
    std::string signature;  // Base64 of the bundle's minisign signature file
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    bool operator==(const Update&) const = default;
};

class Updater {
public:
    virtual ~Updater() = default;

    // None when the manifest names no newer release.
    virtual std::expected<std::optional<Update>, std::string> check() = 0;
    // The bundle's bytes, only once its signature verified.
    virtual std::expected<std::vector<std::uint8_t>, std::string> download(
        const Update& update) = 0;
    // Puts the verified bundle in place of the running program.
    virtual std::expected<void, std::string> install(const Update& update,
                                                     std::span<const std::uint8_t> bytes) = 0;
};

// Builds an updater for one manifest address; the error says why it cannot.
using MakeUpdater =
    std::function<std::expected<std::shared_ptr<Updater>, std::string>(std::string_view endpoint)>;

}  // namespace harnwick
