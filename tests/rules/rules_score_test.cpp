#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/records/catalog.h"
#include "app/rules/on_task_cache.h"
#include "app/rules/target.h"
#include "app/rules/verdict.h"
#include "tests/rules/rules_fixture.h"

namespace harnwick {
namespace {

using rules_test::page;
using rules_test::small_catalog;
using rules_test::window;

struct ScoreCase {
    const char* task;
    Target target;
    float total;
    std::vector<Reason> reasons;
};

void expect_scores(const OnTaskCache& marks, const std::vector<ScoreCase>& cases) {
    const Catalog catalog = small_catalog();
    for (const auto& c : cases) {
        const Score score = score_target(catalog, marks, c.task, c.target);
        EXPECT_FLOAT_EQ(score.total, c.total) << c.task << " / " << c.target.title;
        EXPECT_EQ(score.reasons, c.reasons) << c.task << " / " << c.target.title;
    }
}

TEST(Score, WordsOfTheTaskAndRelatedWordsOnThePage) {
    expect_scores(
        OnTaskCache{},
        {
            // Only stop words and short words: nothing from the task.
            {"fix the UI", window("code.exe", "fix the ui"), 2.0f, {"work app"}},
            {"alpha", window("notes.exe", "alpha page"), 3.0f, {"task words in title"}},
            // Capped at two words.
            {"alpha beta gamma",
             window("notes.exe", "gamma, beta/alpha"),
             6.0f,
             {"task words in title"}},
            // Both sides are stemmed.
            {"Writing studies", window("notes.exe", "study-plan"), 3.0f, {"task words in title"}},
            // A related word counts by its stem, and is looked up under the task word's stem.
            {"essay", window("notes.exe", "my draft"), 2.0f, {"related words in title"}},
            {"studies", window("notes.exe", "anki deck"), 2.0f, {"related words in title"}},
            {"analytics", window("notes.exe", "sales dashboard"), 2.0f, {"related words in title"}},
            // A phrase counts only word for word; hits are capped at two.
            {"essay", window("notes.exe", "letter cover"), 0.0f, {}},
            {"essay",
             window("notes.exe", "cover letter, docs, drafts"),
             4.0f,
             {"related words in title"}},
            // The host's labels are page words too.
            {"code review",
             page("github.com", "pull 12"),
             3.0f,
             {"related words in title", "work site"}},
        });
}

TEST(Score, WorkSitesAppsAndDistractions) {
    expect_scores(
        OnTaskCache{},
        {
            {"taxes", window("chrome.exe", "docs.google.com - sheet", true), 1.0f, {"work site"}},
            {"taxes", page("sheets.docs.google.com", "q3"), 1.0f, {"work site"}},
            {"taxes", page("github.com.evil", "q3"), 0.0f, {}},
            {"taxes",
             window("chrome.exe", "api documentation - issue 4", true),
             1.0f,
             {"work words in title"}},
            {"taxes",
             window("chrome.exe", "localhost:3000 - pull request", true),
             2.0f,
             {"work site", "work words in title"}},
            // Work apps count only outside the browser; a browser is no work app.
            {"taxes", window("winword.exe", "letter"), 2.0f, {"work app"}},
            {"taxes", window("winword.exe", "github issue"), 2.0f, {"work app"}},
            // One category at most, whether or not the user blocks it.
            {"taxes",
             window("chrome.exe", "youtube - reddit", true),
             -3.0f,
             {"distraction category"}},
            {"taxes", window("vlc.exe", "film"), -3.0f, {"distraction category"}},
            {"taxes", page("m.youtube.com", "tax video"), -3.0f, {"distraction category"}},
            {"tax video",
             page("m.youtube.com", "tax video"),
             3.0f,
             {"task words in title", "distraction category"}},
        });
}

TEST(Score, SimilarTasksCountFromAQuarterOverlap) {
    OnTaskCache marks;
    const Target wiki = page("wiki.example.com", "home");
    remember_user_decision(marks, "alpha beta gamma delta epsilon", "web:wiki.example.com");
    remember_user_decision(marks, "alpha beta gamma delta", "web:notes.example.com");
    remember_user_decision(marks, "alpha", "web:docs.example.com");
    expect_scores(
        marks,
        {
            {"alpha", wiki, 0.0f, {}},  // 1/5
            {"alpha", page("notes.example.com", "home"), 1.5f, {"marked for a similar task"}},
            {"alpha", page("docs.example.com", "home"), 6.0f, {"marked for a similar task"}},
            // Another target key shares nothing.
            {"alpha", page("example.com", "home"), 0.0f, {}},
        });
}

}  // namespace
}  // namespace harnwick
