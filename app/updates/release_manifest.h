#pragma once
// The release manifest the endpoint serves:
//   {"version": "x.y.z", "notes"?, "pub_date"?,
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
// read with the records' strict rules, and the update it offers this program.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app/app_context.h"
#include "app/records/json_record.h"
#include "app/updates/updater.h"

namespace harnwick {

struct ManifestPlatform {
    std::string url;
    std::string signature;
};

struct ReleaseManifest {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, ManifestPlatform> platforms;
};

template <>
struct RecordTraits<ManifestPlatform> {
    static constexpr std::string_view name = "platform";
    static constexpr auto fields = std::tuple{
        field("url", &ManifestPlatform::url),
        field("signature", &ManifestPlatform::signature),
    };
    static ManifestPlatform base() { return {}; }
};

template <>
struct RecordTraits<ReleaseManifest> {
    static constexpr std::string_view name = "manifest";
    static constexpr auto fields = std::tuple{
        field("version", &ReleaseManifest::version),
        field("notes", &ReleaseManifest::notes, WhenMissing::none),
        field("pub_date", &ReleaseManifest::pub_date, WhenMissing::none),
        field("platforms", &ReleaseManifest::platforms),
    };
    static ReleaseManifest base() { return {}; }
};

// "The update manifest is not valid: {reader's text}" when it cannot be read.
std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view text);

// The entry of `platform`, looked up first as "{platform}-{installer_kind}"
// (when a kind is given), then as `platform`; none when neither is listed.
const ManifestPlatform* find_platform(const ReleaseManifest& manifest, std::string_view platform,
                                      std::string_view installer_kind);

// The update the manifest offers a program at `current`: none when its
// release is not newer; an error for a version that is no semantic version,
// a missing platform or a bundle address that is not https.
std::expected<std::optional<Update>, std::string> offered_update(const ReleaseManifest& manifest,
                                                                 const SemVer& current,
                                                                 std::string_view platform,
                                                                 std::string_view installer_kind);

}  // namespace harnwick
