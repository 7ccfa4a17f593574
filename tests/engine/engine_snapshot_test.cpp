/*
 * Tests build_snapshot and snapshot_json on a real store. It covers the form with no session, a
 * running session's cycle phase and stop phrase, and how the lock and the stop phrase change once
 * a locked session's end arrives. It also covers the 75-second window for counting the browser
 * extension as connected, and today's totals falling back to zero when they cannot be read. Each
 * test sets fields on the fixture's state and inspects either the snapshot struct or its parsed
 * JSON.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/base/clock.h"
#include "app/engine/session_core.h"
#include "app/engine/snapshot.h"
#include "tests/engine/engine_store_fixture.h"

namespace harnwick {
namespace {

class EngineSnapshot : public EngineStoreTest {
protected:
    // A manual clock keeps "now" and started_at exact in the expected JSON.
    ManualClock clock{1'773'000'000};
    std::int64_t t0 = clock.now();

    // Parsing lets checks pick fields by key instead of matching the whole text.
    nlohmann::json json() { return nlohmann::json::parse(snapshot_json(build_snapshot(state))); }
};

TEST_F(EngineSnapshot, NoSession) {
    // Today's totals come from the row keyed by the clock's local date.
    exec("INSERT INTO daily_totals (day, focus_secs, drift_secs) VALUES ('" + day_key(t0) +
         "', 300, 40)");
    state.settings.guide = Guide::task;
    state.wrap_secs = 1200;
    state.update_ready = "0.5.0";
    state.last_tab_report = LastTabReport{"firefox", "https://a.example/", "A", t0 - 10};
    // The whole text is compared, which pins key order and the null fields. The extension counts
    // as connected because the tab report is only 10 s old, and the browser name is taken from
    // that report.
    const std::string text = snapshot_json(build_snapshot(state));
    EXPECT_EQ(
        text,
        R"({"session":null,"locked":false,"status":"no_session","now":1773000000,)"
        R"("today":{"focus_secs":300,"drift_secs":40},"extension":{"connected":true,"browser":"firefox"},)"
        R"("onboarded":false,"phase":null,"stop_phrase":null,"update_ready":"0.5.0",)"
        R"("shortcut":"Ctrl+Alt+L","guide":"task","wrap_secs":1200})");
}

TEST_F(EngineSnapshot, RunningSessionBeforeAndAfterItsFirstTick) {
    // 30 minutes are given, but the endless cycle leaves the session without an end.
    ASSERT_TRUE(start_session_core(state, "Plan the week", 30, true, {{"Inbox", false}},
                                   Cycle{25, 5, std::nullopt},
                                   AllowList{{"code.exe"}, {"docs.example"}}));
    // An endless cycle has no end, so the lock was dropped.
    auto j = json();
    EXPECT_EQ(j["status"], "on_task");
    EXPECT_EQ(j["locked"], false);
    const auto& session = j["session"];
    EXPECT_EQ(
        session.dump(),
        nlohmann::json::parse(
            R"({"id":)" + std::to_string(state.session->id) +
            R"(,"task":"Plan the week","started_at":1773000000,"ends_at":null,"locked":false,)"
            R"("steps":[{"text":"Inbox","done":false}],"cycle":{"work_mins":25,"break_mins":5,"rounds":null},)"
            R"("allow_only":{"apps":["code.exe"],"sites":["docs.example"]}})")
            .dump());
    // The first work round ends 25 minutes after the start: 1773000000 + 1500.
    EXPECT_EQ(j["phase"].dump(), R"({"ends_at":1773001500,"kind":"work","round":1})");
    // A phrase is shown because the step "Inbox" is still unfinished.
    EXPECT_EQ(j["stop_phrase"], "I'm choosing to stop focusing on Plan the week");
    for (const auto& [status, text] : {std::pair{FocusStatus::drifting, "drifting"},
                                       {FocusStatus::break_, "break"},
                                       {FocusStatus::away, "away"},
                                       {FocusStatus::blocked, "blocked"}}) {
        // Only the tracking status changes between passes, and it maps straight to the JSON text.
        state.tracking.status = status;
        EXPECT_EQ(json()["status"], text);
    }
}

TEST_F(EngineSnapshot, LockedSessionPastItsEndAndPlainSessionPhase) {
    // A plain 10-minute locked session with no steps and no cycle.
    ASSERT_TRUE(start_session_core(state, "Essay", 10, true, {}, std::nullopt, std::nullopt));
    auto j = json();
    EXPECT_EQ(j["locked"], true);
    EXPECT_TRUE(j["stop_phrase"].is_null());  // a locked session cannot be ended at all
    EXPECT_TRUE(j["phase"].is_null());        // no cycle, even though it works as one phase
    // At t0 + 600 the end arrives. The top-level lock follows the end, while the session's stored
    // flag stays set.
    clock.set(t0 + 600);
    j = json();
    EXPECT_EQ(j["locked"], false);
    EXPECT_EQ(j["session"]["locked"], true);
    EXPECT_TRUE(j["stop_phrase"].is_null());  // no steps and no time left
}

TEST_F(EngineSnapshot, ExtensionCountsAsConnectedFor75Seconds) {
    struct Case {
        std::optional<std::int64_t> report_age;
        std::optional<std::int64_t> contact_age;
        bool connected;
    };
    // Connected when either the tab report or the last contact is at most 75 s old; either one
    // alone is enough, as {10, 500} and {76, 10} show.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {75, std::nullopt, true},
        {76, std::nullopt, false},
        {76, 10, true},
        {10, 500, true},
        {std::nullopt, 75, true},
        {std::nullopt, 76, false},
        {200, 100, false},
    };
    for (const auto& c : cases) {
        // Both are cleared on each pass so that an earlier case cannot leak into the next.
        state.last_tab_report.reset();
        state.extension_contact_at.reset();
        if (c.report_age)
            state.last_tab_report = LastTabReport{"chrome", "", "", t0 - *c.report_age};
        if (c.contact_age) state.extension_contact_at = t0 - *c.contact_age;
        const Snapshot snapshot = build_snapshot(state);
        EXPECT_EQ(snapshot.extension.connected, c.connected)
            << c.report_age.value_or(-1) << " " << c.contact_age.value_or(-1);
        // A browser name appears only when a tab report exists; contact alone gives none.
        EXPECT_EQ(snapshot.extension.browser.has_value(), c.report_age.has_value());
    }
}

TEST_F(EngineSnapshot, UnreadableTotalsShowZero) {
    // Dropping the table makes the read fail. The failure is logged under "read totals", and the
    // snapshot still builds.
    exec("DROP TABLE daily_totals");
    ::testing::internal::CaptureStderr();
    const Snapshot snapshot = build_snapshot(state);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "harnwick: read totals: no such table: daily_totals\n");
    EXPECT_EQ(snapshot.today.focus_secs, 0);
    EXPECT_EQ(snapshot.today.drift_secs, 0);
}

}  // namespace
}  // namespace harnwick
