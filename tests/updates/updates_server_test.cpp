// One pass of the updates thread against a real HTTPS release server on the
// loopback, with the real updater: what a broken or hostile server gets, and
// what a good release leaves behind.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/engine/app_state.h"
#include "app/program_file.h"
#include "app/updates/curl_updater.h"
#include "app/updates/updates_loop.h"
#include "tests/support/patience.h"
#include "tests/support/temp_dir.h"
#include "tests/updates/updates_fixture.h"

namespace harnwick {
namespace {

using nlohmann::json;
using testing::MinisignKeys;
using testing::ReleaseServer;

// The limit is above the 20000-byte bundle and is the figure the "bundle huge" refusal names.
constexpr std::size_t k_test_bundle_limit = 64 * 1024;

std::string bundle_bytes() {
    std::string bytes;
    // Because 131 is odd, each run of 256 indices yields every byte value once (i=0 gives 7, i=1
    // gives 138), so the bundle is binary and has no repeating text.
    for (std::size_t i = 0; i < 20'000; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    return bytes;
}

// The app, shell, pending slot and state helpers used below come from UpdatesAppTest.
class UpdatesServerTest : public testing::UpdatesAppTest {
protected:
    // The base SetUp runs first. The server needs the PKI before it starts, and bundle.bin must be
    // in the web root before any case routes to it.
    void SetUp() override {
        UpdatesAppTest::SetUp();
        pki = testing::make_test_pki(dir / "pki");
        server = std::make_unique<ReleaseServer>(dir / "www", pki);
        ASSERT_TRUE(server->running());
        testing::write_file_bytes(dir / "www" / "bundle.bin", bundle);
    }

    // The manifest of release `version` for this platform, signed as given.
    void publish(std::string_view version, std::string_view signature_file,
                 std::string bundle_url = {}, std::string_view platform_key = k_update_platform) {
        // By default the bundle is served from this server's /bundle.bin over https.
        if (bundle_url.empty()) bundle_url = server->url("/bundle.bin");
        const json manifest = {
            {"version", version},
            {"notes", "Faster and calmer."},
            {"pub_date", "2026-03-09T12:00:00Z"},
            {"platforms",
             {{std::string(platform_key),
               {{"url", bundle_url}, {"signature", testing::base64_of(signature_file)}}}}}};
        serve_manifest(manifest.dump(2));
    }
    // Writes latest.json and routes "/latest.json" to it, with extra fields such as a status
    // merged into the route.
    void serve_manifest(std::string_view text, json route = json::object()) {
        testing::write_file_bytes(dir / "www" / "latest.json", text);
        route["file"] = "latest.json";
        // Routes accumulate, and the whole table is sent on each change. Routes set by one case
        // stay in place for the next unless replaced.
        routes["/latest.json"] = route;
        server->set_routes(routes);
    }
    void route(std::string path, json value) {
        routes[path] = std::move(value);
        server->set_routes(routes);
    }

    // Sleeping is a no-op, so a pass never waits. The updater reports version 0.4.1, so 0.5.0 is
    // newer while 0.4.1 and 0.3.9 are not.
    UpdatesHooks hooks() {
        return UpdatesHooks{
            .sleep = [](std::chrono::seconds) {},
            .make_updater =
                [this](std::string_view endpoint) {
                    CurlUpdaterOptions o;
                    o.endpoint = std::string(endpoint);
                    o.settings.pubkey = ours.public_key_base64();
                    o.current_version = SemVer{0, 4, 1};
                    o.platform = std::string(k_update_platform);
                    o.target = dir / "harnwick";
                    o.bundle_max_bytes = k_test_bundle_limit;
                    o.connect_timeout = testing::patient(std::chrono::seconds(10));
                    o.manifest_timeout = testing::patient(std::chrono::seconds(20));
                    // Short, for the stalling server's case; long enough for
                    // the others' downloads on a busy machine.
                    o.bundle_timeout = testing::patient(std::chrono::seconds(3));
                    // Without the test CA the server's certificate is not trusted, which the
                    // "unknown authority" case relies on.
                    if (trust_test_ca) o.ca_file = pki.ca_file;
                    return make_curl_updater(std::move(o));
                },
        };
    }

    // One pass; what it printed.
    std::string pass(const std::string& endpoint) {
        // The pass runs once, and stderr is captured so each case can check the single line it
        // printed.
        UpdatesLoop loop(app, endpoint, 3'600, hooks());
        ::testing::internal::CaptureStderr();
        loop.run_pass();
        return ::testing::internal::GetCapturedStderr();
    }

    testing::TempDir dir;
    testing::TestPki pki;
    std::unique_ptr<ReleaseServer> server;
    MinisignKeys ours{dir / "keys", "ours"};
    MinisignKeys theirs{dir / "keys", "theirs"};
    const std::string bundle = bundle_bytes();
    json routes = json::object();
    // This persists across cases, so the case after "unknown authority" sets it back.
    bool trust_test_ca = true;
};

TEST_F(UpdatesServerTest, EachBadAnswerEndsThePassWithOneLineAndNothingKept) {
    const std::string signed_ed = ours.sign(dir / "www" / "bundle.bin", false, "release 0.5.0");
    const std::string signed_legacy = ours.sign(dir / "www" / "bundle.bin", true, "release 0.5.0");
    const std::string signed_by_theirs = theirs.sign(dir / "www" / "bundle.bin", false, "x");
    std::string comment_changed = signed_ed;
    // 13 is the length of "release 0.5.0", so only that text changes and the signature no longer
    // covers the comment.
    comment_changed.replace(comment_changed.find("release 0.5.0"), 13, "release 9.9.9");
    // Publishing here also sets the manifest route before the first case runs.
    const std::string good_manifest = [&] {
        publish("0.5.0", signed_ed);
        return testing::read_file_bytes(dir / "www" / "latest.json");
    }();
    const json plain_bundle = {{"file", "bundle.bin"}};

    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string line;  // the start of the one log line; empty: nothing printed
        bool kept = false;
        std::string endpoint = "/latest.json";
        std::string host = "localhost";
    };
    // Cases run in order on shared routes, and each arrange changes only what differs from the
    // state the previous case left.
    const std::vector<Case> cases = {
        {"good release, prehashed signature",
         [&] {
             publish("0.5.0", signed_ed);
             route("/bundle.bin", plain_bundle);
         },
         "", true},
        {"good release, legacy signature", [&] { publish("0.5.0", signed_legacy); }, "", true},
        {"good release behind five redirects",
         [&] {
             publish("0.5.0", signed_ed);
             // Each hop sends to the next, and /hop5 sends to the manifest: five redirects in all.
             for (int i = 1; i <= 5; ++i) {
                 route("/hop" + std::to_string(i),
                       {{"status", 302},
                        {"location", i == 5 ? server->url("/latest.json")
                                            : server->url("/hop" + std::to_string(i + 1))}});
             }
         },
         "", true, "/hop1"},
        {"six redirects",
         [&] {
             // /hop0 leads into the previous case's chain, making six redirects, one more than the
             // limit in the expected text.
             route("/hop0", {{"status", 301}, {"location", "/hop1"}});
         },
         "harnwick: update check: The update manifest request failed: Maximum (5) redirects", false,
         "/hop0"},
        {"manifest redirected to http",
         [&] {
             route("/plain", {{"status", 302}, {"location", server->url("/latest.json", "http")}});
         },
         "harnwick: update check: The update manifest request was refused: only https addresses "
         "are "
         "allowed",
         false, "/plain"},
        {"certificate from an unknown authority", [&] { trust_test_ca = false; },
         "harnwick: update check: The update manifest request failed: SSL certificate problem"},
        {"certificate for another host", [&] { trust_test_ca = true; },
         "harnwick: update check: The update manifest request failed: SSL: no alternative "
         "certificate subject name matches target host name '127.0.0.1'",
         false, "/latest.json", "127.0.0.1"},
        {"manifest 500",
         [&] {
             // The body is the good manifest, so the status alone causes the refusal.
             serve_manifest(good_manifest, {{"status", 500}});
         },
         "harnwick: update check: Manifest request failed with status: 500"},
        {"manifest not JSON", [&] { serve_manifest("<html>oops</html>"); },
         "harnwick: update check: The update manifest is not valid: manifest: "},
        {"manifest huge",
         [&] { serve_manifest(std::string(2 * k_manifest_max_bytes, ' ') + good_manifest); },
         "harnwick: update check: The update manifest is larger than 1048576 bytes\n"},
        {"manifest endless, without a length",
         [&] {
             // The manifest has no length, so the size limit must be enforced while reading.
             route("/latest.json", {{"endless", true}});
         },
         "harnwick: update check: The update manifest is larger than 1048576 bytes\n"},
        {"manifest deep",
         [&] { serve_manifest(std::string(100'000, '[') + std::string(100'000, ']')); },
         "harnwick: update check: The update manifest is not valid: manifest: "},
        {"url missing",
         [&] {
             serve_manifest(json{{"version", "0.5.0"},
                                 {"platforms", {{"linux-x86_64", {{"signature", "x"}}}}}}
                                .dump());
         },
         "harnwick: update check: The update manifest is not valid: manifest: "
         "platforms.linux-x86_64.url: missing\n"},
        {"url not https", [&] { publish("0.5.0", signed_ed, server->url("/bundle.bin", "http")); },
         "harnwick: update check: The release's download address is not an https address: http://"},
        {"version not semantic", [&] { publish("0.5", signed_ed); },
         "harnwick: update check: The release version \"0.5\" is not a semantic version\n"},
        {"same version", [&] { publish("0.4.1", signed_ed); }, ""},
        {"older version", [&] { publish("0.3.9", signed_ed); }, ""},
        {"no release for this platform", [&] { publish("0.5.0", signed_ed, {}, "windows-x86_64"); },
         "harnwick: update check: The update manifest has no release for linux-x86_64\n"},
        {"bundle empty",
         [&] {
             publish("0.5.0", signed_ed);
             // This manifest is the one "bundle huge" and the cases after it still use.
             route("/bundle.bin", {{"body", ""}});
         },
         "harnwick: update check: The update bundle is empty\n"},
        {"bundle huge",
         [&] {
             route("/bundle.bin", {{"endless", true}});
         },
         "harnwick: update check: The update bundle is larger than 65536 bytes\n"},
        {"bundle truncated",
         [&] {
             // The transfer is cut short, which is reported as a failed request.
             route("/bundle.bin", {{"file", "bundle.bin"}, {"truncate", true}});
         },
         "harnwick: update check: The update bundle request failed: "},
        {"bundle redirected to http",
         [&] {
             route("/bundle.bin",
                   {{"status", 302}, {"location", server->url("/bundle.bin", "http")}});
         },
         "harnwick: update check: The update bundle request was refused: only https addresses are "
         "allowed"},
        {"bundle 404",
         [&] {
             route("/bundle.bin", {{"status", 404}, {"body", "gone"}});
         },
         "harnwick: update check: Download request failed with status: 404\n"},
        {"bundle 500",
         [&] {
             route("/bundle.bin", {{"status", 500}, {"body", "oops"}});
         },
         "harnwick: update check: Download request failed with status: 500\n"},
        {"server stalls",
         [&] {
             route("/bundle.bin", {{"file", "bundle.bin"}, {"stall", 600}});  // beyond any patience
         },
         "harnwick: update check: The update bundle request failed: Operation timed out"},
        {"signed with another key",
         [&] {
             // The bundle route goes back to the plain file after the stalling case.
             route("/bundle.bin", plain_bundle);
             publish("0.5.0", signed_by_theirs);
         },
         "harnwick: update check: The update was signed with another key (key id "},
        {"tampered byte",
         [&] {
             std::string tampered = bundle;
             tampered[4242] = static_cast<char>(tampered[4242] ^ 0x20);
             testing::write_file_bytes(dir / "www" / "tampered.bin", tampered);
             publish("0.5.0", signed_ed);
             // The manifest is still signed over the real bundle, but the server sends the altered
             // copy.
             route("/bundle.bin", {{"file", "tampered.bin"}});
         },
         "harnwick: update check: The update's signature does not match its bundle\n"},
        {"tampered trusted comment",
         [&] {
             route("/bundle.bin", plain_bundle);
             publish("0.5.0", comment_changed);
         },
         "harnwick: update check: The update signature's trusted comment does not verify\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Clearing requests and events makes each case's checks see only its own pass.
        server->clear_requests();
        shell.clear_events();
        const std::string printed = pass(server->url(c.endpoint, "https", c.host));
        if (c.line.empty()) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_TRUE(printed.starts_with(c.line)) << printed;
            // Exactly one line end means one line, with nothing printed before or after it.
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        }
        EXPECT_EQ(pending->holds_update(), c.kept);
        if (c.kept) {
            // take empties the pending slot, so the next case starts with nothing held.
            const auto held = pending->take();
            ASSERT_TRUE(held);
            EXPECT_EQ(held->update.version, "0.5.0");
            EXPECT_EQ(held->update.notes, "Faster and calmer.");
            EXPECT_EQ(std::string(held->bytes.begin(), held->bytes.end()), bundle);
            EXPECT_EQ(update_ready(), "0.5.0");
            EXPECT_EQ(state_events(), 1u);
            const auto asked = server->requests();
            // Redirects can add earlier requests, so only the last two are checked: the manifest,
            // then the bundle, each with its expected Accept type.
            ASSERT_GE(asked.size(), 2u);
            EXPECT_EQ(asked.back(), "/bundle.bin application/octet-stream");
            EXPECT_EQ(asked[asked.size() - 2], "/latest.json application/json");
            // The ready version is cleared so the next case starts from none.
            set_update_ready(std::nullopt);
        } else {
            EXPECT_EQ(update_ready(), std::nullopt);
            EXPECT_EQ(state_events(), 0u);
        }
        if (c.name == "signed with another key") {
            // Refused by its key id before the bundle was fetched.
            EXPECT_EQ(server->requests(),
                      std::vector<std::string>{"/latest.json application/json"});
        }
    }
}

}  // namespace
}  // namespace harnwick
