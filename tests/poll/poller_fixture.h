#pragma once
// A running program's state for the poll tick's tests: a real store file in a
// fresh temporary folder, the built-in catalog, onboarded settings, a manual
// clock and a scripted platform whose samples a test sets tick by tick.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/poll/poll_tick.h"
#include "app/records/catalog.h"
#include "tests/support/local_time.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/store_fixture.h"

namespace harnwick {

inline ForegroundSample window_of(std::string exe, std::string title, NativeWindow window = 0x51,
                                  std::uint32_t pid = 900) {
    return ForegroundSample{window, std::move(title), std::move(exe), pid};
}

template <class T>
std::size_t count_of(const SurfaceActions& actions) {
    std::size_t n = 0;
    for (const auto& a : actions) n += std::holds_alternative<T>(a) ? 1 : 0;
    return n;
}

inline std::vector<Banner> nudges_in(const SurfaceActions& actions) {
    std::vector<Banner> out;
    for (const auto& a : actions) {
        if (const auto* n = std::get_if<action::Nudge>(&a)) out.push_back(n->banner);
    }
    return out;
}

class PollerTest : public testing::StoreStateTest {
protected:
    // Tuesday 15 December 2026, 10:00 local time.
    PollerTest() : clock(testing::local_time(2026, 12, 15, 10, 0)) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StoreStateTest::SetUp());
        auto catalog = read_catalog(builtin_catalog_text());
        ASSERT_TRUE(catalog);
        state.catalog = std::move(*catalog);
        state.settings.onboarded = true;
    }

    void start(std::optional<std::int64_t> minutes = 60, std::optional<Cycle> cycle = std::nullopt,
               std::string task = "Write the quarterly report") {
        auto started = start_session_core(state, std::move(task), minutes, false, {},
                                          std::move(cycle), std::nullopt);
        ASSERT_TRUE(started) << started.error();
    }

    // One tick at the current time with these reports.
    SurfaceActions tick(std::optional<ForegroundSample> sample, std::uint32_t idle = 0) {
        platform.set_foreground(std::move(sample));
        platform.set_idle_seconds(idle);
        return run_poll_tick(state, platform).actions;
    }
    // The clock moves on `secs`, then one tick.
    SurfaceActions step(std::optional<ForegroundSample> sample, std::int64_t secs = 3,
                        std::uint32_t idle = 0) {
        clock.advance(secs);
        return tick(std::move(sample), idle);
    }

    // Every day's totals added up, read back from the store.
    DayTotals stored_totals() {
        auto rows = read_all_totals(state.db);
        EXPECT_TRUE(rows);
        DayTotals sum;
        for (const auto& day : rows.value_or(std::vector<DayFocus>{})) {
            auto totals = read_day_totals(state.db, day.day);
            EXPECT_TRUE(totals);
            if (totals && *totals) {
                sum.focus_secs += (*totals)->focus_secs;
                sum.drift_secs += (*totals)->drift_secs;
            }
        }
        return sum;
    }

    ManualClock clock;
    testing::ScriptedPlatform platform;

    // Windows the tests put in front.
    const ForegroundSample editor = window_of("code.exe", "report.md - Code", 0x11);
    const ForegroundSample explorer = window_of("explorer.exe", "Downloads", 0x12);
    const ForegroundSample news = window_of("chrome.exe", "Hacker News - Google Chrome", 0x13);
    const ForegroundSample chat = window_of("discord.exe", "#general - Discord", 0x14);
    const ForegroundSample social = window_of("chrome.exe", "reddit - Google Chrome", 0x15);
};

}  // namespace harnwick
