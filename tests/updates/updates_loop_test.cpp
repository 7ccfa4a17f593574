// The updates thread's passes with a scripted updater: when they run, what a
// pass keeps and publishes, and the thread's start.

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/engine/app_state.h"
#include "app/updates/fetch_pending.h"
#include "app/updates/updates_loop.h"
#include "tests/support/patience.h"
#include "tests/updates/updates_fixture.h"

namespace harnwick {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedUpdater;

// Only the version varies. The other fields are fixed, because the scripted updater never reads
// them.
Update release(std::string version) {
    return Update{.version = std::move(version),
                  .url = "https://example.org/b",
                  .signature = "s",
                  .notes = {},
                  .pub_date = {}};
}

class UpdatesLoopTest : public testing::UpdatesAppTest {
protected:
    // The hooks record each sleep in seconds and each updater build along with its endpoint.
    // Setting build_error makes the build fail with that text.
    UpdatesHooks hooks() {
        return UpdatesHooks{
            .sleep = [this](std::chrono::seconds wait) { sleeps.push_back(wait.count()); },
            .make_updater = [this](std::string_view endpoint)
                -> std::expected<std::shared_ptr<Updater>, std::string> {
                ++builds;
                endpoints.emplace_back(endpoint);
                if (build_error) return std::unexpected(*build_error);
                return updater;
            },
        };
    }

    std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
    std::optional<std::string> build_error;
    std::vector<std::int64_t> sleeps;
    std::vector<std::string> endpoints;
    int builds = 0;
};

// For each hours value, first_wait sleeps 30 seconds without building an updater. Each run_pass
// then builds once and sleeps for the clamped interval: 0 and 1 hour give 3,600, while 168 and
// 1000 give 604,800.
TEST_F(UpdatesLoopTest, FirstCheckAfterThirtySecondsThenEveryInterval) {
    for (const auto& [hours, interval] : std::vector<std::pair<std::uint64_t, std::int64_t>>{
             {0, 3'600}, {1, 3'600}, {168, 604'800}, {1000, 604'800}}) {
        SCOPED_TRACE(hours);
        sleeps.clear();
        builds = 0;
        const auto plan =
            updates_plan(UpdateConfig{"https://releases.example.org/latest.json", hours});
        ASSERT_TRUE(plan);
        UpdatesLoop loop(app, plan->endpoint, plan->interval_secs, hooks());
        loop.first_wait();
        EXPECT_EQ(sleeps, (std::vector<std::int64_t>{30}));
        EXPECT_EQ(builds, 0);  // nothing is asked before the first wait is over
        loop.run_pass();
        loop.run_pass();
        EXPECT_EQ(sleeps, (std::vector<std::int64_t>{30, interval, interval}));
        EXPECT_EQ(builds, 2);
    }
    EXPECT_EQ(endpoints.back(), "https://releases.example.org/latest.json");
}

// Each failure, whether at building, checking or downloading, prints exactly one stderr line, and
// "no update" prints nothing. None of them keeps an update, changes update_ready or publishes a
// state event. Every pass builds a fresh updater and sleeps the interval, so there are five builds
// and five 3,600 sleeps.
TEST_F(UpdatesLoopTest, FailedPassLogsOneLineKeepsNothingAndTheNextTriesAgain) {
    set_update_ready("0.4.9");  // from an earlier pass; a failure leaves it
    UpdatesLoop loop(app, "https://releases.example.org/latest.json", 3'600, hooks());
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"building", [&] { build_error = "bad key"; }, "harnwick: update check: bad key\n"},
        {"check",
         [&] {
             build_error.reset();
             updater->check_result = std::unexpected("no route to host");
         },
         "harnwick: update check: no route to host\n"},
        {"download",
         [&] {
             // The check now succeeds, so the failure comes from the download.
             updater->check_result = std::optional<Update>(release("0.5.0"));
             updater->download_result = std::unexpected("Download request failed with status: 404");
         },
         "harnwick: update check: Download request failed with status: 404\n"},
        // What a server sent stays on one line.
        {"server text", [&] { updater->check_result = std::unexpected("bad\nversion \"1\r\n2\""); },
         "harnwick: update check: bad?version \"1??2\"\n"},
        {"no update", [&] { updater->check_result = std::optional<Update>{}; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        shell.clear_events();
        ::testing::internal::CaptureStderr();
        loop.run_pass();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_FALSE(pending->holds_update());
        EXPECT_EQ(update_ready(), "0.4.9");
        EXPECT_EQ(state_events(), 0u);
    }
    EXPECT_EQ(builds, 5);
    EXPECT_EQ(sleeps, std::vector<std::int64_t>(5, 3'600));
}

// A successful pass stores the bytes, sets update_ready and publishes exactly one state event,
// whose payload carries update_ready. None of the updater calls ran under the state lock.
TEST_F(UpdatesLoopTest, SuccessfulPassKeepsPublishesOnceAndLaterPassesWait) {
    updater->check_result = std::optional<Update>(release("0.5.0"));
    updater->download_result = std::vector<std::uint8_t>{7, 7, 7};
    UpdatesLoop loop(app, "https://releases.example.org/latest.json", 86'400, hooks());
    loop.run_pass();
    EXPECT_TRUE(pending->holds_update());
    EXPECT_EQ(update_ready(), "0.5.0");
    const auto events = shell.events_to("*");
    ASSERT_EQ(state_events(), 1u);
    EXPECT_EQ(nlohmann::json::parse(events.back().payload)["update_ready"], "0.5.0");
    EXPECT_FALSE(updater->network_under_a_lock);

    // While it is held no pass builds an updater, checks or publishes.
    updater->check_result = std::optional<Update>(release("0.6.0"));
    // While an update is held, each pass only sleeps: builds and checks stay at 1, and there are
    // four sleeps in all.
    for (int i = 0; i < 3; ++i) loop.run_pass();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(updater->checks, 1);
    EXPECT_EQ(state_events(), 1u);
    EXPECT_EQ(sleeps, std::vector<std::int64_t>(4, 86'400));

    // Once taken, the next pass looks again and replaces "update_ready".
    const auto held = pending->take();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->update.version, "0.5.0");
    EXPECT_EQ(held->bytes, (std::vector<std::uint8_t>{7, 7, 7}));
    loop.run_pass();
    EXPECT_EQ(update_ready(), "0.6.0");
    EXPECT_EQ(state_events(), 2u);
}

// The first call of the sleep hook reports the thread's name and the wait, then blocks for good,
// so no pass ever runs and builds stays 0. "harnwick-update" is exactly 15 characters, so the name
// fits without being cut.
TEST_F(UpdatesLoopTest, ThreadIsNamedAndWaitsBeforeItsFirstCheck) {
    std::promise<std::string> named;
    auto name = named.get_future();
    UpdatesHooks thread_hooks = hooks();
    // `called` makes sure only the first call sets the promise, since setting it a second time
    // would throw.
    thread_hooks.sleep = [&named, called = false](std::chrono::seconds wait) mutable {
        if (!called) {
            called = true;
            char own[32] = {};
            pthread_getname_np(pthread_self(), own, sizeof own);
            named.set_value(std::string(own) + " " + std::to_string(wait.count()));
        }
        // The thread is never joined; it stays in its first wait for good.
        for (;;) std::this_thread::sleep_for(1h);
    };
    ASSERT_TRUE(start_updates_thread(app, UpdatesPlan{"https://releases.example.org/x", 3'600},
                                     std::move(thread_hooks)));
    ASSERT_EQ(name.wait_for(testing::patient(60s)), std::future_status::ready);
    // The system keeps 15 bytes of a thread's name.
    EXPECT_EQ(name.get(), "harnwick-update 30");
    EXPECT_EQ(builds, 0);
}

// Whatever text the build compiled in, prepare_updates puts an empty Pending into the shell's kept
// objects, and its plan equals updates_plan of the built-in configuration.
TEST(UpdatesStep, ShippedConfigurationStartsNoThreadButLeavesPending) {
    testing::MemoryShell shell;
    const auto plan = prepare_updates(shell);
    ASSERT_TRUE(plan) << plan.error().text();
    ASSERT_TRUE(shell.kept().pending.get());
    EXPECT_FALSE(shell.kept().pending.get()->holds_update());
    const auto config = parse_update_config(builtin_update_config_text());
    ASSERT_TRUE(config);
    EXPECT_EQ(*plan, updates_plan(*config));
}

}  // namespace
}  // namespace harnwick
