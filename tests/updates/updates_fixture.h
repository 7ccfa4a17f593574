#pragma once
// What the updater tests run against: a CA and a server certificate made
// with the openssl command, signing keys and signatures made with the
// minisign command, a real HTTPS release server on the loopback (Python's
// http.server, tests/updates/https_server.py), and the running program in
// memory with its Pending beside the state.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/updates/curl_updater.h"
#include "app/updates/pending.h"
#include "app/updates/updater.h"
#include "tests/support/child_process.h"
#include "tests/support/surfaces_fixture.h"
#include "tests/support/temp_dir.h"

namespace harnwick::testing {

// The bytes of `text`, as the signing and install routines take them.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Runs `argv` to its end, standard input from /dev/null and its output into
// `output` (or dropped); the exit status (128 + the signal for a killed one),
// or -1 when it could not start or did not end within a minute (stretched by
// the tests' patience).
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& output = {});

// A certificate authority and a server certificate it signed, for the host
// name "localhost" only (so 127.0.0.1 is another host to it).
struct TestPki {
    std::filesystem::path ca_file;
    std::filesystem::path cert_file;
    std::filesystem::path key_file;
};
TestPki make_test_pki(const std::filesystem::path& folder);

// A minisign key pair without a password.
class MinisignKeys {
public:
    MinisignKeys(const std::filesystem::path& folder, std::string_view name);
    // The configured form: Base64 of the public-key file.
    std::string public_key_base64() const;
    // The signature file of `file`: prehashed ("ED") or the legacy form ("Ed").
    std::string sign(const std::filesystem::path& file, bool legacy,
                     std::string_view trusted_comment) const;

private:
    std::filesystem::path m_public;
    std::filesystem::path m_secret;
};

std::string base64_of(std::string_view bytes);

// The release server, on a port the system picks, for the life of the object.
class ReleaseServer {
public:
    ReleaseServer(std::filesystem::path root, const TestPki& pki);
    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;

    bool running() const { return m_port != 0; }
    std::uint16_t port() const { return m_port; }
    // "https://localhost:{port}{path}" (or another scheme or host).
    std::string url(std::string_view path, std::string_view scheme = "https",
                    std::string_view host = "localhost") const;
    // {"/path": {route}}; see https_server.py.
    void set_routes(const nlohmann::json& routes);
    // "<path> <Accept>" per request since the last clear.
    std::vector<std::string> requests() const;
    void clear_requests();
    const std::filesystem::path& root() const { return m_root; }

private:
    std::filesystem::path m_root;
    ChildProcess m_server;  // stopped with the object
    std::uint16_t m_port = 0;
};

// An updater whose answers the test sets; it counts what it was asked.
class ScriptedUpdater final : public Updater {
public:
    std::expected<std::optional<Update>, std::string> check_result = std::optional<Update>{};
    std::expected<std::vector<std::uint8_t>, std::string> download_result =
        std::vector<std::uint8_t>{1, 2, 3};
    std::expected<void, std::string> install_result{};
    int checks = 0;
    int downloads = 0;
    int installs = 0;
    bool network_under_a_lock = false;
    // Runs inside each install, as other threads may while it takes its time.
    std::function<void()> while_installing;

    std::expected<std::optional<Update>, std::string> check() override;
    std::expected<std::vector<std::uint8_t>, std::string> download(const Update& update) override;
    std::expected<void, std::string> install(const Update& update,
                                             std::span<const std::uint8_t> bytes) override;
};

// The running program in memory (state, store, windows, tray) with its Pending.
class UpdatesAppTest : public SurfacesAppTest {
protected:
    void SetUp() override;

    std::size_t state_events() const;
    std::optional<std::string> update_ready();
    void set_update_ready(std::optional<std::string> version);

    std::shared_ptr<Pending> pending;
};

}  // namespace harnwick::testing
