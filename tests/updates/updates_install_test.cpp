// install_update: the refusals, what a failed install leaves, and real
// installs over a copied executable.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/poll/poll_tick.h"
#include "app/program_file.h"
#include "app/updates/curl_updater.h"
#include "app/updates/install_update.h"
#include "app/updates/updates_loop.h"
#include "tests/support/local_time.h"
#include "tests/support/temp_dir.h"
#include "tests/updates/updates_fixture.h"

namespace harnwick {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::ScriptedUpdater;

// Sorting makes the comparisons independent of the order in which the directory is listed, which
// the filesystem does not fix.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class InstallUpdateTest : public testing::UpdatesAppTest {
protected:
    // Sets up what a successful pass leaves behind: the PendingUpdate, holding the scripted
    // updater, and update_ready set to the same version.
    void hold(std::string version = "0.5.0") {
        pending->store(PendingUpdate{
            .update = Update{.version = version,
                             .url = "https://example.org/b",
                             .signature = "s",
                             .notes = {},
                             .pub_date = {}},
            .bytes = {1, 2, 3},
            .updater = updater,
        });
        set_update_ready(version);
    }
    // An active session in the state is what makes install_update refuse.
    void start_session() {
        ActiveSession session;
        session.task = "write the report";
        session.started_at = 1;
        shared->lock()->session = session;
    }

    std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
};

// Runs first with nothing held and then with an update held. The message is the same both times,
// and holds_update still matches `held`, so a refusal never drops the update. The session from the
// first round is simply overwritten by the second.
TEST_F(InstallUpdateTest, RefusesDuringASessionAndKeepsTheUpdate) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        if (held) hold();
        start_session();
        EXPECT_EQ(install_update(app).error(),
                  "Finish your session first, then restart to update.");
        EXPECT_EQ(pending->holds_update(), held);
    }
    EXPECT_EQ(updater->installs, 0);
    EXPECT_EQ(shell.restart_count(), 0);
}

TEST_F(InstallUpdateTest, NothingHeldMeansNoUpdateIsReady) {
    EXPECT_EQ(install_update(app).error(), "No update is ready.");
    // Without a Pending at all (the updater never set up) the answer is the same.
    testing::MemoryShell bare;
    testing::ScriptedPlatform platform_of_bare;
    EXPECT_EQ(install_update(App{bare, platform_of_bare}).error(), "No update is ready.");
}

// A failed install consumes the held update, so a second call finds nothing. update_ready stays
// "0.5.0" and no restart happens. network_under_a_lock staying false shows that install ran with
// the state lock free.
TEST_F(InstallUpdateTest, FailedInstallDropsTheUpdateButKeepsUpdateReady) {
    hold();
    updater->install_result = std::unexpected("disk full");
    EXPECT_EQ(install_update(app).error(), "Couldn't install the update: disk full");
    EXPECT_FALSE(updater->network_under_a_lock);
    EXPECT_FALSE(pending->holds_update());
    EXPECT_EQ(install_update(app).error(), "No update is ready.");
    EXPECT_EQ(update_ready(), "0.5.0");
    EXPECT_EQ(updater->installs, 1);
    EXPECT_EQ(shell.restart_count(), 0);
}

TEST_F(InstallUpdateTest, InstalledUpdateRestarts) {
    hold();
    EXPECT_TRUE(install_update(app));
    EXPECT_EQ(updater->installs, 1);
    EXPECT_EQ(shell.restart_count(), 1);
    EXPECT_FALSE(pending->holds_update());
}

// The state lock is free while the update installs, and the poll thread may
// come to the day's scheduled start then: that start waits for the restart,
// which would cut it short, and goes ahead at once when the install fails.
TEST_F(InstallUpdateTest, AScheduledStartWaitsForTheRestart) {
    const ManualClock clock(testing::local_time(2026, 12, 15, 9, 5));  // a Tuesday
    {
        auto state = shared->lock();
        state->settings.onboarded = true;
        state->settings.schedule = Schedule{true, {0, 1, 2, 3, 4, 5, 6}, 540, 50};
    }
    const auto session_runs = [&] { return shared->lock()->session.has_value(); };
    bool started_while_installing = true;
    // Runs one poll tick on a separate thread while the install is in progress, joins it, and
    // records whether the tick started a session.
    updater->while_installing = [&] {
        std::thread poll([&] { poll_tick(app); });
        poll.join();
        started_while_installing = session_runs();
    };

    hold();
    EXPECT_TRUE(install_update(app));
    EXPECT_EQ(shell.restart_count(), 1);
    EXPECT_FALSE(started_while_installing);
    EXPECT_FALSE(session_runs());

    // After a failed install the start goes ahead on the next tick.
    updater->install_result = std::unexpected("disk full");
    hold();
    EXPECT_EQ(install_update(app).error(), "Couldn't install the update: disk full");
    EXPECT_FALSE(started_while_installing);
    poll_tick(app);
    EXPECT_TRUE(session_runs());
    EXPECT_EQ(shared->lock()->schedule_fired, "2026-12-15");
}

// A release downloaded from a real HTTPS server replaces a copy of an
// executable, and the new file runs.
TEST_F(InstallUpdateTest, RealReleaseReplacesTheExecutable) {
    testing::TempDir dir;
    const auto pki = testing::make_test_pki(dir / "pki");
    testing::ReleaseServer server(dir / "www", pki);
    ASSERT_TRUE(server.running());
    testing::MinisignKeys keys(dir / "keys", "release");

    fs::create_directories(dir / "app");
    const fs::path target = dir / "app" / "harnwick";
    fs::copy_file("/bin/false", target);
    fs::permissions(target, fs::perms(0755));
    fs::copy_file("/bin/true", dir / "www" / "harnwick-0.5.0");
    const std::string new_program = testing::read_file_bytes(dir / "www" / "harnwick-0.5.0");
    const std::string signature = keys.sign(dir / "www" / "harnwick-0.5.0", false, "0.5.0");
    // The manifest lists the release under the "linux-x86_64" key. The updater below looks up
    // k_update_platform, so the pass finds the release only where the two match.
    testing::write_file_bytes(dir / "www" / "latest.json",
                              nlohmann::json{{"version", "0.5.0"},
                                             {"platforms",
                                              {{"linux-x86_64",
                                                {{"url", server.url("/harnwick-0.5.0")},
                                                 {"signature", testing::base64_of(signature)}}}}}}
                                  .dump());
    server.set_routes({{"/latest.json", {{"file", "latest.json"}}},
                       {"/harnwick-0.5.0", {{"file", "harnwick-0.5.0"}}}});
    EXPECT_NE(testing::run_program({target.string()}), 0);

    // The sleep hook returns at once, so run_pass does not wait. The real curl updater trusts only
    // the test CA, and reports 0.4.1 as the current version, which is below 0.5.0, so an update is
    // found.
    UpdatesHooks hooks{
        .sleep = [](std::chrono::seconds) {},
        .make_updater =
            [&](std::string_view endpoint) {
                CurlUpdaterOptions o;
                o.endpoint = std::string(endpoint);
                o.settings.pubkey = keys.public_key_base64();
                o.current_version = SemVer{0, 4, 1};
                o.platform = std::string(k_update_platform);
                o.target = target;
                o.ca_file = pki.ca_file;
                return make_curl_updater(std::move(o));
            },
    };
    UpdatesLoop loop(app, server.url("/latest.json"), 3'600, hooks);
    ::testing::internal::CaptureStderr();
    loop.run_pass();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(pending->holds_update());

    ASSERT_TRUE(install_update(app));
    EXPECT_EQ(shell.restart_count(), 1);
    // The new bytes are in place with the old mode 0755, no temporary file is left in the folder,
    // and update_ready survives the install.
    EXPECT_EQ(testing::read_file_bytes(target), new_program);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(testing::run_program({target.string()}), 0);
    EXPECT_EQ(names_in(dir / "app"), std::vector<std::string>{"harnwick"});
    EXPECT_EQ(update_ready(), "0.5.0");
}

// The 300,012-byte new program is larger than the 100,000-byte file size limit in the failed-write
// test. The odd mode 0750 shows whether the replacement copied the mode.
class ReplaceExecutable : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "app");
        testing::write_file_bytes(target, old_program);
        fs::permissions(target, fs::perms(0750));
    }
    // The old file is whole and alone in its folder.
    void expect_untouched() {
        EXPECT_EQ(testing::read_file_bytes(target), old_program);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0750));
        EXPECT_EQ(names_in(dir / "app"), std::vector<std::string>{"harnwick"});
    }

    testing::TempDir dir;
    const fs::path target = dir / "app" / "harnwick";
    const std::string old_program = "old program " + std::string(10'000, 'o');
    const std::string new_program = "new program " + std::string(300'000, 'n');
};

TEST_F(ReplaceExecutable, ReplacesInOneStepKeepingTheMode) {
    ASSERT_TRUE(replace_executable(target, bytes_of(new_program)));
    EXPECT_EQ(testing::read_file_bytes(target), new_program);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(names_in(dir / "app"), std::vector<std::string>{"harnwick"});
}

TEST_F(ReplaceExecutable, FailedWriteLeavesTheOldFileAndNoTemporary) {
    // A file size limit below the new program makes the write fail part way,
    // whoever runs the test (root included).
    struct sigaction ignore {};
    struct sigaction previous_action {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous_action), 0);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 100'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = replace_executable(target, bytes_of(new_program));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::sigaction(SIGXFSZ, &previous_action, nullptr);

    // The limit and the signal action were restored before this line, because an ASSERT that
    // returns early would otherwise leave them in force.
    ASSERT_FALSE(result);
    // The temporary file is created in the target's own folder under a ".harnwick.update-" prefix,
    // and the error names it.
    EXPECT_TRUE(result.error().starts_with("cannot write " + (dir / "app").string() +
                                           "/.harnwick.update-"))
        << result.error();
    EXPECT_TRUE(result.error().ends_with(": File too large")) << result.error();
    expect_untouched();
}

// A path under a regular file fails with ENOTDIR, a missing target with ENOENT, and a directory is
// refused outright. In none of these cases is a temporary file created.
TEST_F(ReplaceExecutable, TargetThatIsNoFileIsRefused) {
    // A path whose parent is a file, and a missing one: nothing is written.
    const auto under_a_file = replace_executable(target / "harnwick", bytes_of(new_program));
    EXPECT_EQ(under_a_file.error(),
              "cannot read " + (target / "harnwick").string() + ": Not a directory");
    const auto missing = replace_executable(dir / "app" / "gone", bytes_of(new_program));
    EXPECT_EQ(missing.error(),
              "cannot read " + (dir / "app" / "gone").string() + ": No such file or directory");
    EXPECT_EQ(replace_executable(dir / "app", bytes_of(new_program)).error(),
              (dir / "app").string() + " is not a file");
    expect_untouched();
}

// A 0555 folder blocks creating the temporary file beside the target. The access check detects
// processes that bypass permissions, and the test skips there after restoring the mode.
TEST_F(ReplaceExecutable, ReadOnlyFolderLeavesTheOldFileWhole) {
    fs::permissions(dir / "app", fs::perms(0555));
    // Root (and any process with CAP_DAC_OVERRIDE) writes there anyway.
    const bool writable = ::access((dir / "app").c_str(), W_OK) == 0;
    if (writable) {
        fs::permissions(dir / "app", fs::perms(0755));
        GTEST_SKIP() << "this process can write into a read-only folder (running as root?)";
    }
    const auto result = replace_executable(target, bytes_of(new_program));
    // The mode is restored before asserting, so TempDir can still delete the folder's contents
    // whatever the result.
    fs::permissions(dir / "app", fs::perms(0755));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cannot write beside " + target.string() + ": Permission denied");
    expect_untouched();
}

}  // namespace
}  // namespace harnwick
