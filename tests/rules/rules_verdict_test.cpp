#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/records/catalog.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"
#include "app/rules/on_task_cache.h"
#include "app/rules/target.h"
#include "app/rules/verdict.h"
#include "app/store/store.h"
#include "tests/rules/rules_fixture.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_raw.h"

namespace harnwick {
namespace {

using rules_test::page;
using rules_test::small_catalog;
using rules_test::window;

class JudgeTarget : public testing::StoreTest {
protected:
    void decide(std::string_view task_key, const Target& target, DecisionVerdict verdict) {
        ASSERT_TRUE(upsert_decision(store, task_key, target_key(target), verdict, "user", 1));
    }

    Verdict judge(std::string_view task, const Target& target,
                  const std::optional<AllowList>& allow = std::nullopt) {
        return judge_target(store, m_catalog, m_blocks, allow, m_marks, task, target);
    }

    Catalog m_catalog = small_catalog();
    BlockList m_blocks{{"entertainment"}, {}};
    OnTaskCache m_marks;
};

TEST_F(JudgeTarget, BlockRulesThenStoredAnswerThenNeutralAppsThenScore) {
    const Target video = page("www.youtube.com", "lecture");
    const Target feed = page("reddit.com", "essay tips");
    const Target code = window("code.exe", "main.cpp");
    const Target files = window("explorer.exe", "essay");
    const Target notes = window("notes.exe", "todo");
    decide("write essay", video, DecisionVerdict::on_task);
    decide("write essay", code, DecisionVerdict::off_task);
    decide("write essay", files, DecisionVerdict::on_task);
    // A verdict text this program never writes.
    testing::RawDb(store.handle())
        .exec("INSERT INTO decisions VALUES ('write essay', '" + target_key(notes) +
              "', 'later', 'user', 1)");

    // A blocked category wins over the stored answer; an unblocked one only scores.
    EXPECT_EQ(judge("Write essay", video),
              Verdict(verdict::Blocked{{"entertainment", "Entertainment"}}));
    EXPECT_EQ(judge("Write essay", feed), Verdict(verdict::Neutral{}));  // 3 - 3
    EXPECT_EQ(judge("Read news", feed), Verdict(verdict::OffTask{}));
    // The stored answer is found under the task's key and beats score and neutral list.
    EXPECT_EQ(judge("  Write \xC2\xA0 ESSAY ", code), Verdict(verdict::OffTask{}));
    EXPECT_EQ(judge("Write essay", files), Verdict(verdict::OnTask{}));
    EXPECT_EQ(judge("Write essay", code, AllowList{{"code.exe"}, {}}), Verdict(verdict::OffTask{}));
    // Another task has no answer: the work app scores, the neutral app is neutral
    // though its title holds the task's word.
    EXPECT_EQ(judge("essay", code), Verdict(verdict::OnTask{}));
    EXPECT_EQ(judge("essay", files), Verdict(verdict::Neutral{}));
    // An unknown stored verdict leaves the decision to the score.
    EXPECT_EQ(judge("Write essay", notes), Verdict(verdict::Neutral{}));
    EXPECT_EQ(judge("Write todo", notes), Verdict(verdict::OnTask{}));
    // The allow list blocks before anything else is asked; neutral apps pass it.
    EXPECT_EQ(judge("Write essay", files, AllowList{{}, {"docs.example.com"}}),
              Verdict(verdict::OnTask{}));
    EXPECT_EQ(judge("Write essay", notes, AllowList{{}, {"docs.example.com"}}),
              Verdict(verdict::Blocked{{"allow_only", "Anything outside this session's list"}}));
}

TEST_F(JudgeTarget, SimilarTasksCarryAnAnswerOver) {
    const Target wiki = page("wiki.example.com", "home");
    remember_user_decision(m_marks, "history essay draft outline", target_key(wiki));
    EXPECT_EQ(judge("history essay", wiki), Verdict(verdict::OnTask{}));  // 6 * 2/4
    EXPECT_EQ(judge("history", wiki), Verdict(verdict::Neutral{}));       // 6 * 1/4
    EXPECT_EQ(judge("chemistry", wiki), Verdict(verdict::Neutral{}));
}

TEST_F(JudgeTarget, AFailedLookupIsLoggedAndTheScoreDecides) {
    testing::RawDb raw(store.handle());
    ASSERT_TRUE(raw.exec("DROP TABLE decisions"));
    ::testing::internal::CaptureStderr();
    const Verdict verdict = judge("essay", window("code.exe", "main.cpp"));
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(verdict, Verdict(verdict::OnTask{}));
    EXPECT_TRUE(logged.starts_with("harnwick: read decision: ")) << logged;
}

}  // namespace
}  // namespace harnwick
