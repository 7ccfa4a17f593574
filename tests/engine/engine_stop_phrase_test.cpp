/*
 * Tests the stop phrase: how the sentence is built from a task's first six words, and how typed
 * text is normalized before comparing. It also covers when a session requires the sentence, and
 * what check_stop_phrase answers for no text, wrong text and matching variants at the clock's
 * current time.
 */
#include <gtest/gtest.h>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/engine/stop_phrase.h"

namespace harnwick {
namespace {

constexpr std::int64_t t0 = 1'773'000'000;

TEST(EngineStopPhrase, BuildsTheSentenceFromTheFirstSixWords) {
    struct Case {
        const char* task;
        const char* sentence;
    };
    // Six words are kept whole, and a seventh adds "...". Runs of blanks collapse and edge
    // punctuation is trimmed. "done?!" keeps its letters before the ellipsis. Punctuation alone
    // leaves an empty tail, and full stops inside the task are kept.
    const Case cases[] = {
        {"Write the quarterly report",
         "I'm choosing to stop focusing on Write the quarterly report"},
        {"one two three four five six",
         "I'm choosing to stop focusing on one two three four five six"},
        {"one two three four five six seven",
         "I'm choosing to stop focusing on one two three four five six..."},
        {"one two three four five six seven eight",
         "I'm choosing to stop focusing on one two three four five six..."},
        {"  Ship\t\tit!!! ", "I'm choosing to stop focusing on Ship it"},
        {"a b c d e done?! g", "I'm choosing to stop focusing on a b c d e done..."},
        {".!?,;:", "I'm choosing to stop focusing on "},
        {"Finish it. Really.", "I'm choosing to stop focusing on Finish it. Really"},
    };
    for (const auto& c : cases) EXPECT_EQ(make_stop_phrase(c.task), c.sentence) << c.task;
}

TEST(EngineStopPhrase, NormalizesApostrophesBlanksStopsAndCase) {
    // A curly apostrophe becomes straight, and a wide space counts as a blank. Letters are
    // lowercased and trailing full stops dropped.
    EXPECT_EQ(normalize_phrase("  I\xE2\x80\x99M  Choosing\u3000to stop.. "),
              "i'm choosing to stop");
    // The left single quote and the backtick also become a straight apostrophe.
    EXPECT_EQ(normalize_phrase("I\xE2\x80\x98m I`m"), "i'm i'm");
    // Lowercasing also applies to this two-byte letter, not only to ASCII.
    EXPECT_EQ(normalize_phrase("\xC3\x9C"
                               "BER..."),
              "\xC3\xBC"
              "ber");
    EXPECT_EQ(normalize_phrase("..."), "");
}

// A session that started 600 s before t0, with the given end, steps and lock.
ActiveSession timed(std::optional<std::int64_t> ends_at, std::vector<Step> steps, bool locked) {
    ActiveSession s;
    s.task = "Write essay";
    s.started_at = t0 - 600;
    s.ends_at = ends_at;
    s.steps = std::move(steps);
    s.locked = locked;
    return s;
}

TEST(EngineStopPhrase, RequiredOnlyForUnfinishedWorkThatCanEnd) {
    const std::vector<Step> all_done = {{"a", true}, {"b", true}, {"c", true}};
    const std::vector<Step> one_open = {{"a", true}, {"b", false}};
    struct Case {
        const char* name;
        std::optional<ActiveSession> session;
        bool required;
    };
    // The sentence is required for unfinished work that can still end: an unfinished step, or a
    // timed session without steps before its end. A locked session only requires it after its end,
    // and only with an unfinished step.
    const Case cases[] = {
        {"no session", std::nullopt, false},
        {"all steps done, before the end", timed(t0 + 60, all_done, false), false},
        {"timed without steps, before the end", timed(t0 + 60, {}, false), true},
        {"timed without steps, at the end", timed(t0, {}, false), false},
        {"open without steps", timed(std::nullopt, {}, false), false},
        {"open with an unfinished step", timed(std::nullopt, one_open, false), true},
        {"locked before the end", timed(t0 + 60, one_open, true), false},
        {"locked after the end with an unfinished step", timed(t0 - 1, one_open, true), true},
        {"locked after the end without steps", timed(t0 - 1, {}, true), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stop_phrase_required(c.session, t0), c.required) << c.name;
}

TEST(EngineStopPhrase, ChecksTheTypedSentence) {
    // check_stop_phrase reads the time from this clock.
    ManualClock clock(t0);
    AppState state;
    state.session = timed(std::nullopt, {}, false);
    state.session->task = "Don't stop   me now, please";
    EXPECT_TRUE(check_stop_phrase(state, std::nullopt));  // nothing to confirm
    // With nothing required, any text or none passes.
    EXPECT_TRUE(check_stop_phrase(state, std::string("anything")));

    state.session->ends_at = t0 + 60;
    // "CONFIRM" asks for the sentence when none was typed.
    EXPECT_EQ(check_stop_phrase(state, std::nullopt).error(), "CONFIRM");
    EXPECT_EQ(
        check_stop_phrase(state, std::string("I'm choosing to stop focusing on Don't")).error(),
        "That doesn't quite match. Type the sentence exactly.");
    // Case, curly apostrophes, doubled blanks, trailing stops and edge spaces are all forgiven.
    // The task's triple spaces match a single space, because both sides are normalized.
    for (const char* typed :
         {"I'm choosing to stop focusing on Don't stop me now, please",
          "i\xE2\x80\x99m  CHOOSING to stop focusing on don\xE2\x80\x99t stop me now, please.",
          " I'm choosing to stop focusing on Don't stop me now, please... "}) {
        EXPECT_TRUE(check_stop_phrase(state, std::string(typed))) << typed;
    }
    clock.set(t0 + 60);
    // At the end, a timed session without steps needs no sentence.
    EXPECT_TRUE(check_stop_phrase(state, std::nullopt));
}

}  // namespace
}  // namespace harnwick
