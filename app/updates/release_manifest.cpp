/*
 * Turns the served manifest text into the update this program should fetch. read_release_manifest
 * parses the text with the record reader, find_platform picks the bundle entry, and offered_update
 * checks the version, the entry and its address before building an Update.
 */
#include "app/updates/release_manifest.h"

#include "app/updates/web_address.h"

namespace harnwick {

std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view text) {
    auto manifest = read_record_text<ReleaseManifest>(text);
    if (!manifest) {
        return std::unexpected("The update manifest is not valid: " + manifest.error().text());
    }
    return std::move(*manifest);
}

const ManifestPlatform* find_platform(const ReleaseManifest& manifest, std::string_view platform,
                                      std::string_view installer_kind) {
    // With platform "linux-x86_64" and kind "k", the lookup tries "linux-x86_64-k" first; an empty
    // kind goes straight to the plain name.
    if (!installer_kind.empty()) {
        const auto with_kind =
            manifest.platforms.find(std::string(platform) + "-" + std::string(installer_kind));
        if (with_kind != manifest.platforms.end()) return &with_kind->second;
    }
    const auto plain = manifest.platforms.find(std::string(platform));
    return plain == manifest.platforms.end() ? nullptr : &plain->second;
}

std::expected<std::optional<Update>, std::string> offered_update(const ReleaseManifest& manifest,
                                                                 const SemVer& current,
                                                                 std::string_view platform,
                                                                 std::string_view installer_kind) {
    const auto version = parse_semver(manifest.version);
    if (!version) {
        return std::unexpected("The release version \"" + manifest.version +
                               "\" is not a semantic version");
    }
    // An equal or older release is no update rather than an error. This is decided before the
    // platform lookup, so a manifest lacking this platform fails only when it offers something
    // newer.
    if (*version <= current) return std::optional<Update>{};
    const ManifestPlatform* entry = find_platform(manifest, platform, installer_kind);
    if (entry == nullptr) {
        return std::unexpected("The update manifest has no release for " + std::string(platform));
    }
    // A bundle address that is not an absolute https address refuses the whole update.
    if (!is_https_address(entry->url)) {
        return std::unexpected("The release's download address is not an https address: " +
                               entry->url);
    }
    return std::optional<Update>(Update{
        .version = manifest.version,
        .url = entry->url,
        .signature = entry->signature,
        .notes = manifest.notes,
        .pub_date = manifest.pub_date,
    });
}

}  // namespace harnwick
