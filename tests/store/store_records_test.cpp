// The settings record and the decision history through a real store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/rules/decision_history.h"
#include "app/store/store_settings.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_raw.h"

namespace harnwick {
namespace {

using testing::RawDb;

// Each test gets a fresh store from the fixture; printed lets a test check both that a call wrote
// nothing and the exact line it logged.
class StoreRecords : public testing::StoreTest {
protected:
    // Runs `f` and returns what it printed to standard error.
    template <typename F>
    std::string printed(F&& f) {
        ::testing::internal::CaptureStderr();
        f();
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(StoreRecords, MissingSettingsGiveDefaultsSilently) {
    Settings loaded;
    // With no settings row, load_settings falls back to the defaults and logs nothing, unlike the
    // unparseable text in the next test.
    EXPECT_EQ(printed([&] { loaded = load_settings(store); }), "");
    EXPECT_EQ(loaded, default_settings());
}

TEST_F(StoreRecords, SettingsRoundTripAndReplaceABadText) {
    // Unparseable text is written straight under the settings key, so the load fails while parsing
    // rather than while reading.
    ASSERT_TRUE(set_setting(store, "settings", "{not json"));
    Settings loaded;
    const std::string line = printed([&] { loaded = load_settings(store); });
    EXPECT_EQ(loaded, default_settings());
    // rfind from position 0 only matches at the start, so this checks the line begins with the
    // prefix; the newline count checks that exactly one line was logged.
    EXPECT_EQ(line.rfind("harnwick: settings: ", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // The bad text stays until the next save.
    EXPECT_EQ(get_setting(store, "settings").value(), "{not json");

    // Several fields differ from the defaults, so a round trip that lost any one of them would not
    // compare equal.
    Settings changed = default_settings();
    changed.onboarded = true;
    changed.daily_goal_mins = 45;
    changed.guide = Guide::nudge;
    changed.blocks.custom = {"Notes.exe", "news.example"};
    EXPECT_EQ(printed([&] { persist_settings(store, changed); }), "");
    // Persisting replaces the bad text with exactly what serialize_settings produces for the new
    // record.
    EXPECT_EQ(get_setting(store, "settings").value(), serialize_settings(changed).value());
    EXPECT_EQ(load_settings(store), changed);
}

TEST_F(StoreRecords, StoreFailuresAreLoggedAndTheWorkGoesOn) {
    // With the table gone, every statement on it fails, and the log line carries the operation's
    // label followed by SQLite's message.
    RawDb(store.handle()).exec("DROP TABLE settings");
    Settings loaded;
    EXPECT_EQ(printed([&] { loaded = load_settings(store); }),
              "harnwick: read setting: no such table: settings\n");
    EXPECT_EQ(loaded, default_settings());
    EXPECT_EQ(printed([&] { persist_settings(store, default_settings()); }),
              "harnwick: save settings: no such table: settings\n");
}

TEST_F(StoreRecords, DecisionHistoryBuildsTheMemoryNewestFirst) {
    // Four user on-task rows with falling times, so the newest-first order of the list is the
    // order written here.
    RawDb(store.handle())
        .exec(
            "INSERT INTO decisions VALUES "
            "('write essay', 'app:word.exe', 'on_task', 'user', 30),"
            "('essay write', 'app:word.exe', 'on_task', 'user', 20),"  // same words
            "('write essay', 'web:docs.example', 'on_task', 'user', 10),"
            "('ok', 'app:x.exe', 'on_task', 'user', 5)");  // no significant words
    const auto rows = ok_or_log_history(load_user_decisions(store));
    ASSERT_EQ(rows.size(), 4u);
    // Two marks are expected: the reordered "essay write" row folds into the newer "write essay"
    // one for the same target, and "ok" gives nothing; the marks keep the order of their newest
    // rows.
    const OnTaskCache cache = build_decision_cache(rows);
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.marks()[0].target_key, "app:word.exe");
    EXPECT_EQ(cache.marks()[1].target_key, "web:docs.example");
}

TEST_F(StoreRecords, HistoryReadFailureGivesAnEmptyMemory) {
    RawDb(store.handle()).exec("DROP TABLE decisions");
    // rows starts non-empty so the test shows that a failed read replaces it with an empty list
    // rather than leaving the old contents.
    std::vector<UserDecision> rows{{"x", "y"}};
    EXPECT_EQ(printed([&] { rows = ok_or_log_history(load_user_decisions(store)); }),
              "harnwick: read history: no such table: decisions\n");
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(build_decision_cache(rows).empty());
}

}  // namespace
}  // namespace harnwick
