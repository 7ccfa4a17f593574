/*
 * Checks the fixed application context: the three windows and their flags, the exact content
 * security policy, the identity and its version parse, which operations pages may use, and the
 * updater key together with the base64 codec it is decoded with. Each test calls the builders
 * directly and compares them with literal values, so any change to a default has to be repeated
 * here.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

#include "app/base/base64.h"

namespace harnwick {
namespace {

TEST(AppContext, ThreeWindowsWithTheirSettings) {
    // Built with a null first argument and no optional value, the context carries its built-in
    // defaults. The tests index the windows by position, so their order is part of what is
    // checked.
    const AppContext ctx = build_app_context(nullptr, std::nullopt);
    ASSERT_EQ(ctx.windows.size(), 3u);
    const auto& main = ctx.windows[0];
    const auto& nudge = ctx.windows[1];
    const auto& block = ctx.windows[2];

    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Harnwick");
    EXPECT_EQ(main.width, 440);
    EXPECT_EQ(main.height, 400);
    // Only the main window starts shown and centered, and it takes focus.
    EXPECT_TRUE(main.centered && main.visible && main.focus && main.focusable);

    EXPECT_EQ(nudge.label, "nudge");
    EXPECT_EQ(nudge.page, "nudge.html");
    EXPECT_EQ(nudge.title, "Harnwick: still on task?");
    EXPECT_EQ(nudge.width, 560);
    EXPECT_EQ(nudge.height, 64);
    // All four flags are false: the nudge starts hidden and can never take keyboard focus.
    EXPECT_FALSE(nudge.centered || nudge.visible || nudge.focus || nudge.focusable);

    EXPECT_EQ(block.label, "block");
    EXPECT_EQ(block.page, "block.html");
    EXPECT_EQ(block.title, "Harnwick: blocked during focus");
    EXPECT_EQ(block.width, 1280);
    EXPECT_EQ(block.height, 800);
    EXPECT_FALSE(block.centered || block.visible);
    // The block window starts hidden like the nudge but, unlike it, may take focus.
    EXPECT_TRUE(block.focus && block.focusable);

    // The flags every window shares are checked in one loop, and SCOPED_TRACE names the window in
    // any failure.
    for (const auto& w : ctx.windows) {
        SCOPED_TRACE(w.label);
        EXPECT_FALSE(w.resizable || w.decorations || w.shadow);
        EXPECT_TRUE(w.transparent && w.always_on_top && w.skip_taskbar);
        // The shell's defaults stay as they are.
        EXPECT_TRUE(w.maximizable && w.minimizable && w.closable && w.drag_drop_enabled);
        EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_bottom ||
                     w.visible_on_all_workspaces || w.content_protected);
    }
}

TEST(AppContext, PolicyTextIsExact) {
    // The policy is compared byte for byte, so the spacing and the order of the directives matter
    // as well as their content.
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; connect-src ipc: http://ipc.localhost; "
              "style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:");
}

TEST(AppContext, IdentityAndVersion) {
    const AppIdentity& id = app_identity();
    EXPECT_EQ(id.product_name, "Harnwick");
    EXPECT_EQ(id.identifier, "com.harnwick.app");
    EXPECT_EQ(id.description, "Harnwick: always-on focus companion");
    EXPECT_EQ(id.version, (SemVer{0, 4, 1}));
    EXPECT_EQ(id.version_text, "0.4.1");
    // parse_semver must refuse a missing part, a leading zero and any suffix, giving an empty
    // result for each.
    EXPECT_FALSE(parse_semver("0.4"));
    EXPECT_FALSE(parse_semver("0.04.1"));
    EXPECT_FALSE(parse_semver("0.4.1-rc"));
}

TEST(AppContext, PagesMayUseCoreOperationsOnly) {
    const PermissionSet& set = page_permissions();
    // 'nudge-3' is accepted as well as 'main', while false as the third argument refuses even a
    // listed core permission.
    EXPECT_TRUE(page_may_use(set, "nudge-3", true, "core:event:allow-listen"));
    EXPECT_TRUE(page_may_use(set, "main", true, "core:window:allow-start-dragging"));
    EXPECT_FALSE(page_may_use(set, "main", false, "core:event:allow-listen"));
    // No plugin permission is granted, even with the third argument true.
    for (const char* p : {"autostart:allow-enable", "global-shortcut:allow-register",
                          "opener:allow-open-url", "updater:allow-check"}) {
        EXPECT_FALSE(page_may_use(set, "main", true, p)) << p;
    }
}

TEST(AppContext, UpdaterKeyIsTheTwoLineKeyFileInBase64) {
    const AppContext ctx = build_app_context(nullptr, std::nullopt);
    EXPECT_EQ(ctx.updater.install_mode, "passive");
    // The encoded key has a fixed length. Once decoded, it must be text that begins with the
    // key-file comment line and holds exactly two newlines.
    ASSERT_EQ(ctx.updater.pubkey.size(), 152u);
    const auto decoded = base64_decode(ctx.updater.pubkey);
    ASSERT_TRUE(decoded);
    const std::string file(decoded->begin(), decoded->end());
    EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key "));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
}

TEST(Base64, RoundTripsAndRefusesNonCanonical) {
    // Lengths 0 to 6 cover every padding case twice over: no '=' for 0, 3 and 6 bytes, two for 1
    // and 4, and one for 2 and 5.
    for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        const auto enc =
            base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
        const auto dec = base64_decode(enc);
        ASSERT_TRUE(dec) << s;
        EXPECT_EQ(std::string(dec->begin(), dec->end()), s);
    }
    EXPECT_EQ(base64_encode(std::span(reinterpret_cast<const std::uint8_t*>("foob"), 4)),
              "Zm9vYg==");
    // A strict decoder rejects all three: the last data character of 'Zm9vYh==' leaves non-zero
    // bits under the padding, 'Zm9' has a length that is not a multiple of four, and 'Zm=v' has
    // padding before data.
    EXPECT_FALSE(base64_decode("Zm9vYh=="));  // stray bits under the padding
    EXPECT_FALSE(base64_decode("Zm9"));
    EXPECT_FALSE(base64_decode("Zm=v"));
}

}  // namespace
}  // namespace harnwick
