/*
 * Tests AppStateLock, which lets one thread at a time reach a shared AppState through the guard
 * returned by lock(). It checks per-thread knowledge of who holds the lock, and that taking it
 * twice on one thread, or leaving the guard by an exception, ends the process. It also pins the
 * surface actions' variant indexes, a banner enum value, and the banner JSON.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/engine/app_state.h"
#include "app/engine/surface_action.h"

namespace harnwick {
namespace {

TEST(EngineStateLock, TellsWhetherThisThreadHoldsIt) {
    AppStateLock shared{AppState{}};
    EXPECT_FALSE(state_lock_held_by_this_thread());
    {
        auto state = shared.lock();
        state->tracking.nudge_count = 7;
        EXPECT_TRUE(state_lock_held_by_this_thread());
        bool other_thread_sees = true;
        // Another thread sees false while this one holds the lock, so holding is tracked per
        // thread.
        std::thread([&] { other_thread_sees = state_lock_held_by_this_thread(); }).join();
        EXPECT_FALSE(other_thread_sees);
        // Unlocking early through the guard clears the per-thread flag at once.
        state.unlock();
        EXPECT_FALSE(state.owns_lock());
        EXPECT_FALSE(state_lock_held_by_this_thread());
    }
    // The change made through the guard persists after it is released.
    EXPECT_EQ(shared.lock()->tracking.nudge_count, 7u);
}

TEST(EngineStateLock, SerializesTakersAcrossThreads) {
    AppStateLock shared{AppState{}};
    std::vector<std::thread> threads;
    // 4 threads of 1000 increments each must give exactly 4000; any lost update would show as a
    // smaller count.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                auto state = shared.lock();
                state->session_focus += 1;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared.lock()->session_focus, 4000);
}

TEST(EngineStateLockDeathTest, StopsRatherThanDeadlockOrCarryOnHalfChanged) {
    // gtest's threadsafe style runs the death statement in a freshly started child, which suits a
    // test binary that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A second lock from the same thread would deadlock; instead the process dies with this
    // message.
    EXPECT_DEATH(
        {
            AppStateLock shared{AppState{}};
            auto first = shared.lock();
            auto second = shared.lock();
        },
        "taken twice by one thread");
    // Leaving the guard's scope by an exception after a change ends the process, even though the
    // exception itself is caught.
    EXPECT_DEATH(
        {
            AppStateLock shared{AppState{}};
            try {
                auto state = shared.lock();
                state->tracking.nudge_count = 1;
                throw std::runtime_error("half way");
            } catch (const std::exception&) {
            }
        },
        "failed while holding the application state");
}

TEST(EngineSurfaceAction, CodesAndBannerJson) {
    // The variant indexes and the enum value are pinned, so reordering the alternatives fails
    // here.
    EXPECT_EQ(SurfaceAction(action::Nudge{}).index(), 0u);
    EXPECT_EQ(SurfaceAction(action::Time{}).index(), 6u);
    EXPECT_EQ(SurfaceAction(action::ShowMain{}).index(), 8u);
    EXPECT_EQ(static_cast<int>(Banner::guide_break), 4);
    // Only break_start carries its time as "until"; the other kinds ignore the time they are
    // given.
    EXPECT_EQ(write_record(banner_view(Banner::break_start, 1773001800)).value(),
              R"({"kind":"break_start","until":1773001800})");
    EXPECT_EQ(write_record(banner_view(Banner::drift, 99)).value(), R"({"kind":"drift"})");
    EXPECT_EQ(write_record(banner_view(Banner::break_end, 99)).value(), R"({"kind":"break_end"})");
    EXPECT_EQ(write_record(banner_view(Banner::guide_nudge, 99)).value(),
              R"({"kind":"guide_nudge"})");
    EXPECT_EQ(write_record(banner_view(Banner::guide_break, 99)).value(),
              R"({"kind":"guide_break"})");
}

}  // namespace
}  // namespace harnwick
