/*
 * Builds the fixed startup description of the program from literals and the embedded key file. The
 * identity and the permission set are built once in function-local statics and handed out by
 * reference, while the window list, the policy text and the updater key are rebuilt on each call.
 * build_app_context copies all of them into one AppContext, together with the page store and icon
 * the caller passes in. page_may_use answers permission questions against a PermissionSet, such as
 * the one page_permissions returns.
 */
#include "app/app_context.h"

#include <charconv>
#include <span>

#include "app/base/base64.h"
#include "app/resources/embedded.h"

namespace harnwick {

// Accepts exactly three dot-separated decimal fields and nothing more: "1.2.3" gives {1,2,3},
// while "1.2", "1..3" and "1.2.3-rc" all give none.
std::optional<SemVer> parse_semver(std::string_view text) {
    std::uint32_t parts[3] = {};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (p == end || *p < '0' || *p > '9') return std::nullopt;
        // A zero followed by another digit is a leading zero, so "01.2.3" is refused, but a lone
        // "0" still passes.
        if (*p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') return std::nullopt;
        const auto [next, ec] = std::from_chars(p, end, parts[i]);
        // A field above the uint32 range, such as 4294967296, fails here with result_out_of_range.
        if (ec != std::errc{}) return std::nullopt;
        p = next;
        if (i < 2) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
    }
    // Any text after the third field, even a space, rejects the whole string.
    if (p != end) return std::nullopt;
    return SemVer{parts[0], parts[1], parts[2]};
}

const AppIdentity& app_identity() {
    // Built once, on the first call; a version text that fails to parse becomes 0.0.0 instead of
    // an error, while version_text keeps the text as written.
    static const AppIdentity identity{
        .product_name = "Harnwick",
        .executable_name = "harnwick",
        .version_text = HARNWICK_VERSION,
        .version = parse_semver(HARNWICK_VERSION).value_or(SemVer{}),
        .identifier = "com.harnwick.app",
        .description = "Harnwick: always-on focus companion",
        .package_name = "harnwick",
    };
    return identity;
}

namespace {

// What every surface window shares: frameless, transparent, on top, no taskbar
// entry, no shadow, not resizable.
WindowConfig surface_base(std::string label, std::string page, std::string title, double width,
                          double height) {
    WindowConfig w;
    w.label = std::move(label);
    w.page = std::move(page);
    w.title = std::move(title);
    w.width = width;
    w.height = height;
    w.resizable = false;
    w.decorations = false;
    w.transparent = true;
    w.always_on_top = true;
    w.skip_taskbar = true;
    w.shadow = false;
    return w;
}

// Starts hidden, does not take focus when shown, and cannot be focused at all.
WindowConfig nudge_config(std::string label) {
    WindowConfig w =
        surface_base(std::move(label), "nudge.html", "Harnwick: still on task?", 560, 64);
    w.visible = false;
    w.focus = false;
    w.focusable = false;  // the user's application keeps the keyboard while it shows
    return w;
}

// Uses the same surface as the nudge, but large and with the default focus settings; it is also
// hidden at start.
WindowConfig block_config(std::string label) {
    WindowConfig w =
        surface_base(std::move(label), "block.html", "Harnwick: blocked during focus", 1280, 800);
    w.visible = false;
    return w;
}

}  // namespace

std::vector<WindowConfig> window_configs() {
    // Only the main window sets centered, and the list order is main, nudge, block.
    WindowConfig main = surface_base("main", "index.html", "Harnwick", 440, 400);
    main.centered = true;
    return {main, nudge_config("nudge"), block_config("block")};
}

std::string content_security_policy() {
    return "default-src 'self'; connect-src ipc: " + std::string(k_ipc_origin) +
           "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:";
}

const PermissionSet& page_permissions() {
    // The immediately invoked lambda fills the set once per process; later calls return the same
    // object.
    static const PermissionSet set = [] {
        PermissionSet s;
        s.capability = Capability{
            .identifier = "default",
            .windows = {"*"},
            .local_pages_only = true,
            .permissions = {"core:default"},
        };
        s.catalogue = {"core:default"};
        // Four plugins times allow and deny, plus core:default, makes nine catalogue entries, for
        // example "updater:deny-default". None of the eight plugin entries is granted by the
        // capability.
        for (const char* service : {"autostart", "global-shortcut", "opener", "updater"}) {
            for (const char* verb : {"allow", "deny"}) {
                s.catalogue.push_back(std::string(service) + ":" + verb + "-default");
            }
        }
        return s;
    }();
    return set;
}

bool page_may_use(const PermissionSet& set, std::string_view window_label, bool local_page,
                  std::string_view permission) {
    const Capability& cap = set.capability;
    // Pages that are not local are refused before any window or permission check.
    if (cap.local_pages_only && !local_page) return false;
    bool window_matches = false;
    // One matching pattern is enough; only the literal "*" and exact labels match.
    for (const auto& pattern : cap.windows) {
        if (pattern == "*" || pattern == window_label) window_matches = true;
    }
    if (!window_matches) return false;
    // "core:default" covers the everyday operations of the shell core's areas
    // ("core:event:default", "core:window:allow-start-dragging", ...) and no plugin.
    for (const auto& granted : cap.permissions) {
        if (granted == permission) return true;
        // A plugin permission such as "autostart:allow-enable" matches neither branch, so the loop
        // ends and the result is false.
        if (granted == "core:default" && permission.starts_with("core:")) return true;
    }
    return false;
}

std::string update_public_key() {
    // The key file is embedded as written; the updater wants its Base64 with
    // Unix line ends, as minisign writes it.
    std::string file(reinterpret_cast<const char*>(embedded::update_pubkey_file.data()),
                     embedded::update_pubkey_file.size());
    // Dropping every carriage return turns CRLF into LF, so the encoded text is the same whichever
    // line ends the embedded file has.
    std::string unix_lines;
    for (const char c : file) {
        if (c != '\r') unix_lines += c;
    }
    // The whole file text is encoded, every line of it, not a key taken out of it.
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(unix_lines.data()),
                                   unix_lines.size()));
}

AppContext build_app_context(std::shared_ptr<const PageStore> pages,
                             std::optional<RgbaImage> window_icon) {
    // Each call rebuilds the window list, the policy and the key text, and copies the static
    // identity and permission set into the context; the page store pointer is shared.
    return AppContext{
        .identity = app_identity(),
        .windows = window_configs(),
        .csp = content_security_policy(),
        .permissions = page_permissions(),
        .updater = UpdaterSettings{.pubkey = update_public_key(), .install_mode = "passive"},
        .packaging =
            PackagingSettings{
                .icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                               "icons/icon.icns", "icons/icon.ico"},
                .dev_url = "http://localhost:1420",
                .frontend_dist = "../dist",
            },
        .window_icon = std::move(window_icon),
        .pages = std::move(pages),
    };
}

}  // namespace harnwick
