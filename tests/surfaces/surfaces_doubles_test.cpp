/*
 * Checks the two test doubles that the surface tests rely on. The in-memory shell records each
 * call as a text line and fails calls on request, and it reports a test failure for any call made
 * while the lock probe says the state lock is held. The scripted platform steps through queued
 * ticks, records placed and minimized windows, and fails chosen operations for chosen windows.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/memory_shell.h"
#include "tests/support/scripted_platform.h"

namespace harnwick::testing {
namespace {

TEST(MemoryShellTest, FailsTheTestWhenCalledUnderTheStateLock) {
    MemoryShell shell;
    shell.add_configured_windows();
    bool held = true;
    // The probe is set on the class, not on this shell, so it is reset to null at the end. Without
    // that reset, later tests would still run this lambda, which refers to held.
    MemoryShell::set_lock_probe([&] { return held; });
    EXPECT_NONFATAL_FAILURE((void)shell.show_window("main"), "state lock");
    EXPECT_NONFATAL_FAILURE((void)shell.emit_all("state", "null"), "state lock");
    held = false;
    EXPECT_TRUE(shell.hide_window("main").has_value());
    MemoryShell::set_lock_probe(nullptr);
}

TEST(MemoryShellTest, RecordsCallsAndGivesSetFailures) {
    MemoryShell shell;
    shell.add_configured_windows();
    // A failure set for nudge also hits nudge-2, while block is untouched. Failed calls are still
    // recorded and leave the window hidden.
    shell.fail("show", "nudge");
    EXPECT_FALSE(shell.show_window("nudge").has_value());
    EXPECT_TRUE(shell.show_window("block").has_value());
    EXPECT_FALSE(shell.show_window("nudge-2").has_value());
    EXPECT_EQ(shell.calls(),
              (std::vector<std::string>{"show nudge", "show block", "show nudge-2"}));
    EXPECT_FALSE(shell.window("nudge")->visible);
    EXPECT_TRUE(shell.window("block")->visible);
}

TEST(ScriptedPlatformTest, StepsThroughTicksAndRecordsWindowCalls) {
    ScriptedPlatform platform;
    platform.push_tick({.foreground = ForegroundSample{7, "a", "a.exe", 1}, .idle_seconds = 3});
    platform.push_tick({.foreground = std::nullopt, .idle_seconds = 9});
    ASSERT_TRUE(platform.advance());
    EXPECT_EQ(platform.sample_foreground()->window, 7u);
    ASSERT_TRUE(platform.advance());
    EXPECT_FALSE(platform.sample_foreground().has_value());
    EXPECT_EQ(platform.idle_seconds(), 9u);
    // Once the queued ticks run out, advance returns false, and the idle value of 9 from the last
    // tick stays readable.
    EXPECT_FALSE(platform.advance());
    EXPECT_FALSE(platform.window_rect(5).has_value());
    platform.set_window_rect(5, {1, 2, 3, 4});
    EXPECT_EQ(*platform.window_rect(5), (WindowRect{1, 2, 3, 4}));
    // Platform failures are set per window: only handle 5 fails, and minimized lists only the call
    // that succeeded.
    platform.fail("minimize", 5);
    EXPECT_FALSE(platform.minimize_window(5).has_value());
    EXPECT_TRUE(platform.minimize_window(6).has_value());
    EXPECT_EQ(platform.minimized(), std::vector<NativeWindow>{6});
    std::uint8_t a[4]{}, b[4]{};
    ASSERT_TRUE(platform.random_bytes(a).has_value());
    ASSERT_TRUE(platform.random_bytes(b).has_value());
    EXPECT_NE(std::vector(a, a + 4), std::vector(b, b + 4));
}

}  // namespace
}  // namespace harnwick::testing
