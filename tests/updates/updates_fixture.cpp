/*
 * Provides the external pieces the updater tests run against: programs run through ChildProcess, a
 * throwaway CA and localhost server certificate made by openssl, minisign key pairs and
 * signatures, and a Python HTTPS server. The server is steered through files under its root:
 * routes.json tells it what to serve, and it appends to requests.log. ScriptedUpdater returns
 * whatever results the test has set, counts each call and records whether any call ran with the
 * state lock held. The setup helpers throw std::runtime_error through require when a tool fails,
 * so the test stops with the tool's message.
 */
#include "tests/updates/updates_fixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "app/base/base64.h"
#include "app/engine/app_state.h"
#include "tests/support/patience.h"

namespace harnwick::testing {

namespace {

using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& path) { return testing::read_file_bytes(path); }

// Throwing rather than returning lets a helper called from a constructor or fixture stop the test,
// and gtest reports the exception's text as the failure.
void require(bool ok, std::string_view what) {
    if (!ok) throw std::runtime_error(std::string(what));
}

}  // namespace

// An empty `output` sends the log to /dev/null. Both a failed spawn and a wait that runs past 60
// seconds come back as -1 through value_or.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    // The kit appends to a log; this output is the one run's.
    std::error_code ignored;
    // The error_code overload is used so that a log file which does not exist yet is not treated
    // as an error.
    if (!output.empty()) std::filesystem::remove(output, ignored);
    auto child = ChildProcess::spawn(argv, {.null_stdin = true,
                                            .log_path = output.empty() ? std::string("/dev/null")
                                                                       : output.string()});
    if (!child) return -1;
    return child->wait_for(60s).value_or(-1);
}

// Runs openssl three times. The first makes a self-signed P-256 CA valid for two days, marked as a
// CA that may sign certificates. The second makes a server key and a signing request for
// CN=localhost. The third has the CA sign that request with the extensions written to server.ext.
// The returned paths point into `folder`.
TestPki make_test_pki(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto f = [&](std::string_view name) { return (folder / name).string(); };
    // The argument list is taken by value so that "openssl" can be put in front. run_program
    // removes openssl.log before each run, so a failure message holds only the output of the
    // command that failed.
    const auto openssl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        require(run_program(args, folder / "openssl.log") == 0,
                "openssl failed: " + read_text(folder / "openssl.log"));
    };
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", f("ca.key"), "-out", f("ca.pem"), "-days", "2", "-subj",
             "/CN=Harnwick test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             f("server.key"), "-out", f("server.csr"), "-subj", "/CN=localhost"});
    // These lines reach the certificate only through the -extfile argument of the signing step
    // below. CA:FALSE keeps the server certificate from acting as a signer.
    testing::write_file_bytes(folder / "server.ext",
                              "subjectAltName=DNS:localhost\n"
                              "basicConstraints=CA:FALSE\n"
                              "extendedKeyUsage=serverAuth\n");
    // -CAcreateserial writes a serial file beside ca.pem the first time it runs, so signing works
    // in a fresh folder.
    openssl({"x509", "-req", "-in", f("server.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"),
             "-CAcreateserial", "-out", f("server.pem"), "-days", "2", "-extfile",
             f("server.ext")});
    return TestPki{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
}

// -W makes the secret key without a password, so signing needs no input, and stdin is /dev/null.
// -f overwrites existing files, so reusing a folder and name replaces the earlier key pair.
MinisignKeys::MinisignKeys(const std::filesystem::path& folder, std::string_view name)
    : m_public(folder / (std::string(name) + ".pub")),
      m_secret(folder / (std::string(name) + ".key")) {
    std::filesystem::create_directories(folder);
    require(run_program({"minisign", "-G", "-W", "-f", "-p", m_public.string(), "-s",
                         m_secret.string()}) == 0,
            "minisign -G failed");
}

// Encodes the whole .pub file, comment line included, not only the key line.
std::string MinisignKeys::public_key_base64() const { return base64_of(read_text(m_public)); }

// The legacy and prehashed signatures go to different file names, so both can exist for the same
// file. -l picks the legacy form, -x names the output and -t sets the trusted comment. The
// function returns the text of the signature file.
std::string MinisignKeys::sign(const std::filesystem::path& file, bool legacy,
                               std::string_view trusted_comment) const {
    const auto signature = file.string() + (legacy ? ".legacy.minisig" : ".minisig");
    std::vector<std::string> argv = {"minisign", "-S"};
    if (legacy) argv.emplace_back("-l");
    for (const std::string& a :
         {std::string("-s"), m_secret.string(), std::string("-m"), file.string(), std::string("-x"),
          signature, std::string("-t"), std::string(trusted_comment)}) {
        argv.push_back(a);
    }
    require(run_program(argv) == 0, "minisign -S failed");
    return read_text(signature);
}

// Views the same bytes as uint8_t without copying them. The span lives only for the duration of
// the call.
std::string base64_of(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size()));
}

// routes.json is written before the server starts, so there is always a file for it to read. If
// the spawn fails, or no port line arrives before the deadline, the constructor returns with
// m_port still 0. running() then reports false, and tests ASSERT on it.
ReleaseServer::ReleaseServer(std::filesystem::path root, const TestPki& pki)
    : m_root(std::move(root)) {
    std::filesystem::create_directories(m_root);
    set_routes(nlohmann::json::object());
    auto server =
        ChildProcess::spawn({"/usr/bin/python3",
                             std::string(HARNWICK_TESTS_DIR) + "/updates/https_server.py",
                             m_root.string(), pki.cert_file.string(), pki.key_file.string()},
                            {.null_stdin = true, .pipe_stdout = true, .log_path = "/dev/null"});
    if (!server) return;
    m_server = std::move(*server);
    // The server prints its port once it listens.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + patient(20s);
    // Output builds up in `line` until the first newline. Each read_some waits at most 100ms, so
    // the deadline is checked again often, and a failed read stops the wait at once.
    while (line.find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline ||
            !read_some(m_server.stdout_fd(), line, 100ms))
            return;
    }
    // stoul reads the leading digits and stops at the newline. It throws when the line starts with
    // no number.
    m_port = static_cast<std::uint16_t>(std::stoul(line));
}

std::string ReleaseServer::url(std::string_view path, std::string_view scheme,
                               std::string_view host) const {
    return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(m_port) +
           std::string(path);
}

// The temporary file sits in the same folder, so the rename stays on one filesystem and replaces
// routes.json in a single step.
void ReleaseServer::set_routes(const nlohmann::json& routes) {
    // Written whole, then renamed: the server never reads half a file.
    testing::write_file_bytes(m_root / "routes.json.new", routes.dump());
    std::filesystem::rename(m_root / "routes.json.new", m_root / "routes.json");
}

// Before the first request, or after clear_requests, the log does not exist. The stream then fails
// and the result is empty.
std::vector<std::string> ReleaseServer::requests() const {
    std::ifstream in(m_root / "requests.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The error_code overload makes clearing an already empty log a no-op.
void ReleaseServer::clear_requests() {
    std::error_code ignored;
    std::filesystem::remove(m_root / "requests.log", ignored);
}

// Like download and install, this bumps its counter and ORs in the lock check, so a single call
// made under the lock keeps the flag true. It then returns a copy of the preset result.
std::expected<std::optional<Update>, std::string> ScriptedUpdater::check() {
    ++checks;
    network_under_a_lock = network_under_a_lock || state_lock_held_by_this_thread();
    return check_result;
}

std::expected<std::vector<std::uint8_t>, std::string> ScriptedUpdater::download(const Update&) {
    ++downloads;
    network_under_a_lock = network_under_a_lock || state_lock_held_by_this_thread();
    return download_result;
}

std::expected<void, std::string> ScriptedUpdater::install(const Update&,
                                                          std::span<const std::uint8_t>) {
    ++installs;
    network_under_a_lock = network_under_a_lock || state_lock_held_by_this_thread();
    // The hook runs after the lock check and before the result is returned, so a test can act on
    // other threads while an install is still in progress.
    if (while_installing) while_installing();
    return install_result;
}

// The base SetUp runs first because manage_pending needs the shell it builds.
void UpdatesAppTest::SetUp() {
    SurfacesAppTest::SetUp();
    pending = manage_pending(shell);
}

std::size_t UpdatesAppTest::state_events() const {
    std::size_t n = 0;
    // Counts only the events named "state", across everything the shell has recorded since it was
    // last cleared.
    for (const auto& e : shell.events()) n += e.name == "state" ? 1 : 0;
    return n;
}

// The lock returned by shared->lock() is a temporary that is released at the end of this
// statement, so callers never hold it.
std::optional<std::string> UpdatesAppTest::update_ready() { return shared->lock()->update_ready; }

void UpdatesAppTest::set_update_ready(std::optional<std::string> version) {
    shared->lock()->update_ready = std::move(version);
}

}  // namespace harnwick::testing
