// A tick's accounting is committed before the tick lets the state go, and a
// commit does not wait for the disk: a program killed right after a tick must
// still find every second it committed on its next start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/base/clock.h"
#include "app/engine/session_core.h"
#include "app/poll/poll_tick.h"
#include "app/store/store.h"
#include "tests/poll/poller_fixture.h"
#include "tests/support/local_time.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_raw.h"
#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

struct Committed {
    long day_focus = 0;
    long session_focus = 0;
};

Committed committed_in(Store& store) {
    Committed out;
    for (const auto& day : read_all_totals(store).value_or(std::vector<DayFocus>{})) {
        out.day_focus += static_cast<long>(day.focus_secs);
    }
    if (auto row = read_open_session_row(store); row && *row) {
        out.session_focus = static_cast<long>((*row)->focus_secs);
    }
    return out;
}

// The child: a running session on a store in write-ahead-log mode, ticked on
// and on, every tick followed by a line with what the store now holds, until
// it is killed.
[[noreturn]] void tick_until_killed(const std::filesystem::path& folder, int report_fd) {
    ManualClock clock(testing::local_time(2026, 12, 15, 10, 0));
    auto state = testing::state_with_catalog(folder);
    if (!state) _exit(2);
    if (testing::RawDb(state->db.handle()).query_text("PRAGMA journal_mode") != "wal") _exit(3);
    state->settings.onboarded = true;
    if (!start_session_core(*state, "Write the quarterly report", std::nullopt, false, {},
                            std::nullopt, std::nullopt)) {
        _exit(4);
    }
    testing::ScriptedPlatform platform;
    platform.set_foreground(window_of("code.exe", "report.md - Code"));
    while (true) {
        clock.advance(3);
        run_poll_tick(*state, platform);
        const Committed now = committed_in(state->db);
        const std::string line =
            std::to_string(now.day_focus) + " " + std::to_string(now.session_focus) + "\n";
        if (::write(report_fd, line.data(), line.size()) < 0) _exit(5);
    }
}

// Killed right after a reported tick, the child is somewhere in the next one:
// before, inside or after its commit. Whatever it reported is on file, the
// file is sound, and a commit did not wait for the disk to get there.
TEST(TickDurability, AProgramKilledRightAfterATickLosesNothingCommitted) {
    testing::TempDir folder;
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(reports[0]);
        tick_until_killed(folder.path(), reports[1]);
    }
    ::close(reports[1]);
    FILE* lines = ::fdopen(reports[0], "r");
    ASSERT_NE(lines, nullptr);
    Committed last;
    for (int tick = 0; tick < 300; ++tick) {
        ASSERT_EQ(std::fscanf(lines, "%ld %ld", &last.day_focus, &last.session_focus), 2)
            << "the ticking program stopped after " << tick << " ticks";
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::fclose(lines);
    EXPECT_GT(last.day_focus, 0);
    // Left as a killed program leaves it: with its log, which no one closed.
    std::error_code ec;
    const auto log_size = std::filesystem::file_size(folder.path() / "harnwick.db-wal", ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_GT(log_size, 0u);

    // The next start opens the same file as it was left: log and all.
    auto store = open_store(folder.path());
    ASSERT_TRUE(store) << store.error().text();
    const Committed found = committed_in(*store);
    EXPECT_GE(found.day_focus, last.day_focus);
    EXPECT_GE(found.session_focus, last.session_focus);
    testing::RawDb raw(store->handle());
    EXPECT_EQ(raw.query_text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.query_text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.query_int("PRAGMA synchronous"), 1) << "NORMAL: no flush at every commit";
}

}  // namespace
}  // namespace harnwick
