/*
 * Checks the word handling that task matching rests on, and the cache built from it.
 * normalize_text splits at Unicode white space, joins with single spaces and lowers.
 * significant_words keeps distinct runs that are long enough and not stop words, and stem_word
 * trims them, both feeding word_set. add_page_words takes every piece of a page name. OnTaskCache
 * is filled through remember_user_decision with one mark per distinct stem set and target, and
 * similar_task_score rates a task's stems against that target's marks.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "app/base/unicode_text.h"
#include "app/rules/on_task_cache.h"
#include "app/rules/task_words.h"

namespace harnwick {
namespace {

// Builds an expected WordSet from literal words, one insert each, so results can be compared to it
// with ==.
WordSet set_of(std::initializer_list<const char*> words) {
    WordSet set;
    for (const char* word : words) set.insert(word);
    return set;
}

TEST(TaskWords, TaskKeyJoinsWordsAtUnicodeWhiteSpaceThenLowers) {
    // No-break space and ideographic space separate words; ZERO WIDTH SPACE does not.
    EXPECT_EQ(normalize_text("  Write\xC2\xA0\xC2\xA0"
                             "Essay\tON\xE3\x80\x80"
                             "Caf\xC3\x89  "),
              "write essay on caf\xC3\xA9");
    // Expected output equals input byte for byte: with no white space inside, the pair stays one
    // word and only lowering could change it.
    EXPECT_EQ(normalize_text("a\xE2\x80\x8B"
                             "b"),
              "a\xE2\x80\x8B"
              "b");
    // Input made only of white space gives an empty string, not a single space.
    EXPECT_EQ(normalize_text(" \t\n"), "");
    // An invalid byte becomes the three UTF-8 bytes of U+FFFD instead of failing or vanishing, and
    // the rest is still lowered.
    EXPECT_EQ(normalize_text("Bad\xFF Byte"), "bad\xEF\xBF\xBD byte");
}

TEST(TaskWords, AsciiWhiteSpaceShortcutAgreesWithIcu) {
    // Walks all 128 ASCII code points so that is_white_space, which the other tests rely on,
    // agrees with ICU's White_Space property on each one.
    for (char32_t c = 0; c < 0x80; ++c) {
        // The failure message streams the code point as a number, because many of these values are
        // control characters that would not print.
        EXPECT_EQ(is_white_space(c), static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c),
                                                                           UCHAR_WHITE_SPACE)))
            << static_cast<unsigned>(c);
    }
}

TEST(TaskWords, SignificantWordsKeepLongRunsThatAreNotStopWords) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"fix the UI", {}},
        {"Writing studies", {"writing", "studies"}},
        // Runs split at punctuation; repeats count once, in first-seen order.
        {"API-docs: api/Docs & more", {"api", "docs"}},
        // Three characters, not three bytes: "été" is 5 bytes, "ab" two letters.
        {"\xC3\x89T\xC3\x89 ab", {"\xC3\xA9t\xC3\xA9"}},
        // Numbers of any kind are alphanumeric: "½¾x" is one run; U+FFFD from a bad byte splits.
        {"\xC2\xBD\xC2\xBEx abc\xFF"
         "def",
         {"\xC2\xBD\xC2\xBEx", "abc", "def"}},
        // Full lower-casing before the stop-word test.
        {"THE Working Things", {}},
    };
    // The expected lists are ordered vectors, so a change in order fails a case just as a changed
    // word does.
    for (const auto& c : cases) {
        EXPECT_EQ(significant_words(c.text), c.words) << c.text;
    }
}

TEST(TaskWords, StemsApplyTheFirstRuleThatFits) {
    struct Case {
        const char* word;
        const char* stem;
    };
    // Short words such as "sing", "bed" and "bus" come back unchanged, while "used" keeps its "ed"
    // even though "baked" loses it.
    const Case cases[] = {
        {"writing", "writ"},
        {"studies", "study"},
        {"sing", "sing"},
        {"bed", "bed"},
        {"bus", "bus"},
        {"ties", "tie"},
        {"baked", "bak"},
        {"used", "used"},
        {"cats", "cat"},
        {"Ships", "ship"},
        {"things", "thing"},
        {"seeing", "see"},
        // "ing" applies alone: the "s" rule is not tried afterwards.
        {"kings", "king"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stem_word(c.word), c.stem) << c.word;
    }
    // word_set runs significant_words and then stem_word. The repeated "writing" collapses into
    // one "writ", and "about" adds no stem.
    EXPECT_EQ(word_set("Writing studies about writing"), set_of({"writ", "study"}));
}

TEST(TaskWords, PageWordsTakeEveryPieceWithoutLimits) {
    WordSet words;
    // Unlike significant_words, pieces split at '/', '-' and '.' are kept even when short ("a",
    // "com") or stop words ("the"). Each piece is still stemmed, so "notes" and "docs" go in only
    // as "note" and "doc".
    add_page_words(words, "notes/api-beta");
    add_page_words(words, "docs.github.com");
    add_page_words(words, "a \xE2\x80\x94 the");
    EXPECT_EQ(words, set_of({"note", "api", "beta", "doc", "github", "com", "a", "the"}));
    EXPECT_TRUE(set_contains(words, "api"));
    // set_contains matches stems exactly, so the unstemmed page word is not found.
    EXPECT_FALSE(set_contains(words, "notes"));
}

TEST(OnTaskCache, RemembersEachWordSetOncePerTarget) {
    OnTaskCache cache;
    remember_user_decision(cache, "write essay", "web:docs.example.com");
    // A repeated call with the same task and target adds no second mark.
    remember_user_decision(cache, "write essay", "web:docs.example.com");
    // Same stems, other wording: still the same words.
    remember_user_decision(cache, "essays", "web:docs.example.com");
    // "write essay" and "essays" both reduce to the set {"essay"}, so three calls leave one mark.
    ASSERT_EQ(cache.size(), 1u);
    // The same words for a different target make a new mark, appended after the first one.
    remember_user_decision(cache, "write essay", "app:code.exe");
    // No significant words: nothing to remember.
    remember_user_decision(cache, "fix the ui", "app:code.exe");
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.marks()[1].target_key, "app:code.exe");
    EXPECT_EQ(cache.marks()[1].words, set_of({"essay"}));
}

TEST(OnTaskCache, SimilarityIsTheBestOverlapForTheTarget) {
    OnTaskCache cache;
    remember_user_decision(cache, "essay history draft outline", "web:docs.example.com");
    remember_user_decision(cache, "essay history", "web:docs.example.com");
    remember_user_decision(cache, "essay history chemistry", "app:code.exe");

    struct Case {
        const char* task;
        const char* target;
        float score;
    };
    // The scores fit shared stems divided by the union of both sets, taking the best mark for the
    // target. For "essay biology", the two-word mark gives 1/3 (one shared stem of three
    // distinct), and the four-word mark gives 1/5. A target without marks, or a task without
    // significant words, scores 0.
    const Case cases[] = {
        {"essay history", "web:docs.example.com", 1.0f},
        // Against the four-word mark 1/4, against the two-word mark 1/2.
        {"essay", "web:docs.example.com", 0.5f},
        {"essay biology", "web:docs.example.com", 1.0f / 3.0f},
        {"essay history", "app:code.exe", 2.0f / 3.0f},
        {"essay history", "app:other.exe", 0.0f},
        {"fix the ui", "web:docs.example.com", 0.0f},
    };
    for (const auto& c : cases) {
        // EXPECT_FLOAT_EQ allows float rounding, since scores like 1/3 and 2/3 are not exact in
        // binary.
        EXPECT_FLOAT_EQ(similar_task_score(cache, c.target, word_set(c.task)), c.score)
            << c.task << " / " << c.target;
    }
}

}  // namespace
}  // namespace harnwick
