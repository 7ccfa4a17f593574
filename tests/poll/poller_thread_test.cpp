#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/poll/poll_loop.h"
#include "app/poll/poll_thread.h"
#include "app/poll/poll_tick.h"
#include "app/shell.h"
#include "tests/poll/poller_fixture.h"
#include "tests/support/memory_shell.h"

namespace harnwick {
namespace {

class PollThread : public PollerTest {
protected:
    void SetUp() override {
        PollerTest::SetUp();
        shell.add_configured_windows();
        shell.set_monitors({MonitorRect{1.0, 0, 0, 1920, 1080}});
        testing::MemoryShell::set_lock_probe(state_lock_held_by_this_thread);
        platform.set_foreground(editor);
    }
    void TearDown() override {
        testing::MemoryShell::set_lock_probe(nullptr);
        if (shared) {
            auto locked = shared->lock();
            locked->db = Store();
        }
        PollerTest::TearDown();
    }

    // Hands the state to the shell, as setup does before the thread starts.
    void place_state() {
        shared = std::make_shared<AppStateLock>(std::move(state));
        shell.kept().state.keep(shared);
    }

    std::size_t state_events() {
        std::size_t n = 0;
        for (const auto& e : shell.events()) n += e.name == "state" ? 1 : 0;
        return n;
    }

    testing::MemoryShell shell;
    std::shared_ptr<AppStateLock> shared;
    App app{shell, platform};
};

TEST_F(PollThread, RoundsPostTheSurfacesJobAndPublishEveryTick) {
    start(1);
    place_state();
    shell.set_defer_main_jobs(true);
    PollLoopHooks hooks = poll_loop_hooks(app);
    // The period passes on the manual clock: no test ever sleeps.
    hooks.sleep = [this](std::chrono::milliseconds period) {
        clock.advance(std::chrono::duration_cast<std::chrono::seconds>(period).count());
    };
    PollLoop loop(std::move(hooks));
    loop.start();
    EXPECT_EQ(platform.poll_thread_inits(), 1);
    // Each round's publish tail is a main-thread job; the fourth round adds
    // the surfaces job, the only one that asks for the monitors here.
    for (int i = 0; i < 3; ++i) loop.run_round();
    EXPECT_EQ(shell.run_main_jobs(), 3u);
    EXPECT_EQ(shell.count_calls("monitors"), 0u);
    loop.run_round();
    EXPECT_EQ(shell.run_main_jobs(), 2u);
    EXPECT_EQ(shell.count_calls("monitors"), 1u);
    EXPECT_EQ(state_events(), 4u);
    {
        auto locked = shared->lock();
        EXPECT_EQ(locked->session_focus, 9);
        EXPECT_EQ(locked->tracking.status, FocusStatus::on_task);
    }
    // The session's minute runs out: the tick ends it and brings the main window up.
    shell.clear_calls();
    for (int i = 0; i < 16; ++i) loop.run_round();
    shell.run_main_jobs();
    {
        auto locked = shared->lock();
        EXPECT_FALSE(locked->session);
        EXPECT_EQ(locked->wrap_secs, 54);
    }
    EXPECT_EQ(shell.window("main")->visible, true);
    EXPECT_GT(shell.count_calls("focus main"), 0u);
    // Without a session nothing more is published.
    const std::size_t published = state_events();
    loop.run_round();
    shell.run_main_jobs();
    EXPECT_EQ(state_events(), published);
}

TEST_F(PollThread, TicksOnItsOwnThreadBesideOtherLockTakers) {
    start(std::nullopt);
    place_state();
    std::atomic<bool> stop{false};
    PollLoopHooks hooks = poll_loop_hooks(app);
    hooks.sleep = [this](std::chrono::milliseconds) {
        clock.advance(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::atomic<int> rounds{0};
    std::thread poller([&hooks, &stop, &rounds] {
        PollLoop loop(hooks);
        loop.start();
        while (!stop.load()) {
            loop.run_round();
            ++rounds;
        }
    });
    // Keep taking the lock beside the poller until it has ticked a few times, however
    // slowly a loaded machine starts the thread.
    for (int i = 0; i < 30 || rounds.load() < 5; ++i) {
        {
            auto locked = shared->lock();
            locked->last_tab_report =
                LastTabReport{"chrome", "https://example.com", "x", now_secs()};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    poller.join();
    auto locked = shared->lock();
    EXPECT_GT(locked->session_focus, 0);
    EXPECT_EQ(locked->recent_apps, (std::vector<std::string>{"code.exe"}));
}

}  // namespace
}  // namespace harnwick
