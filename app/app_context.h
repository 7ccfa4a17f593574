#pragma once
// The fixed, build-time description of the program that the shell needs before it
// opens a window: identity, the three windows, the content security policy, what
// pages may call, the updater settings and the window icon.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_store.h"
#include "app/window_config.h"

namespace harnwick {

struct SemVer {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    bool operator==(const SemVer&) const = default;
    auto operator<=>(const SemVer&) const = default;
};

// "1.2.3" (digits only, no leading zeros but "0"), or none.
std::optional<SemVer> parse_semver(std::string_view text);

struct AppIdentity {
    std::string product_name;
    std::string executable_name;
    std::string version_text;
    SemVer version;
    std::string identifier;
    std::string description;
    std::string package_name;
};

const AppIdentity& app_identity();

// The three windows that exist from the start: "main", "nudge", "block".
std::vector<WindowConfig> window_configs();

// The host name the shell reserves for its IPC endpoint.
inline constexpr std::string_view k_ipc_origin = "http://ipc.localhost";

// The one policy of every page: five directives joined by "; ".
std::string content_security_policy();

// What the pages may call of the shell. One capability for every window and
// the locally served pages only; it grants the core default set and nothing else.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;  // window label patterns ("*")
    bool local_pages_only = true;
    std::vector<std::string> permissions;  // granted
};

struct PermissionSet {
    Capability capability;
    // Every permission the shell knows, granted or not.
    std::vector<std::string> catalogue;
};

const PermissionSet& page_permissions();

// Whether a page of `window_label`, local or not, may use the shell permission
// `permission` ("core:event:default", "autostart:allow-enable", ...). The
// program's own commands are not shell permissions and are always callable.
bool page_may_use(const PermissionSet& set, std::string_view window_label, bool local_page,
                  std::string_view permission);

struct UpdaterSettings {
    std::string pubkey;        // Base64 of the two-line minisign public-key file
    std::string install_mode;  // "passive"
};

struct PackagingSettings {
    std::vector<std::string> icon_files;
    std::string dev_url;
    std::string frontend_dist;
};

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

struct AppContext {
    AppIdentity identity;
    std::vector<WindowConfig> windows;
    std::string csp;
    PermissionSet permissions;
    UpdaterSettings updater;
    PackagingSettings packaging;
    std::optional<RgbaImage> window_icon;
    std::shared_ptr<const PageStore> pages;
};

// Builds the context from constants. The window icon is whatever the platform's
// loader gave (none when it failed), since loading it is the OS's business.
AppContext build_app_context(std::shared_ptr<const PageStore> pages,
                             std::optional<RgbaImage> window_icon);

// The updater's public key as configured at build time.
std::string update_public_key();

}  // namespace harnwick
