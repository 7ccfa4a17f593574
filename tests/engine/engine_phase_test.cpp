/*
 * Checks how current_phase splits a session's cycle into alternating work and break phases,
 * counted from started_at, each carrying a round number and an end time. A session without a
 * cycle, or with a cycle whose lengths are zero or negative, gives a single work phase that ends
 * at ends_at. Extreme lengths and times must still return an answer. The last test pins the JSON
 * written for a Phase.
 */
#include <gtest/gtest.h>

#include "app/engine/app_state.h"
#include "app/engine/phase.h"
#include "app/records/json_record.h"

namespace harnwick {
namespace {

constexpr std::int64_t t = 1'773'000'000;
// Times are in seconds, while cycle lengths are given in minutes, so a work length of 25 ends at t
// + 25 * min.
constexpr std::int64_t min = 60;

// A rounds value of nullopt puts no limit on the number of rounds.
ActiveSession cycled(std::int64_t work, std::int64_t rest, std::optional<std::uint32_t> rounds) {
    ActiveSession s;
    s.task = "Read";
    s.started_at = t;
    s.cycle = Cycle{work, rest, rounds};
    return s;
}

// One round spans work plus break, so 30 minutes here. For example, t + 30001 * min is 26 minutes
// into round 1001, which is its break, ending at t + 1001 * 30 * min. A time before the start
// counts as the first work phase.
TEST(EnginePhase, AlternatesWorkAndBreakFromTheStart) {
    const auto forever = cycled(25, 5, std::nullopt);
    const auto two = cycled(25, 5, 2);
    struct Case {
        const ActiveSession* session;
        std::int64_t now;
        Phase phase;
    };
    const Case cases[] = {
        {&forever, t - 3600, {PhaseKind::work, 1, t + 25 * min}},
        {&forever, t, {PhaseKind::work, 1, t + 25 * min}},
        {&forever, t + 25 * min - 1, {PhaseKind::work, 1, t + 25 * min}},
        {&forever, t + 25 * min, {PhaseKind::break_, 1, t + 30 * min}},
        {&forever, t + 30 * min - 1, {PhaseKind::break_, 1, t + 30 * min}},
        {&forever, t + 30 * min, {PhaseKind::work, 2, t + 55 * min}},
        {&forever, t + 55 * min, {PhaseKind::break_, 2, t + 60 * min}},
        {&forever, t + 1000 * 30 * min + 26 * min, {PhaseKind::break_, 1001, t + 1001 * 30 * min}},
        {&two, t + 25 * min, {PhaseKind::break_, 1, t + 30 * min}},
        {&two, t + 55 * min, {PhaseKind::work, 2, t + 55 * min}},
        {&two, t + 90 * min, {PhaseKind::work, 4, t + 115 * min}},
    };
    for (const auto& c : cases) {
        // The failure message prints the offset from t rather than the raw time.
        EXPECT_EQ(current_phase(*c.session, c.now), c.phase) << c.now - t;
    }
}

TEST(EnginePhase, SessionsWithoutAUsableCycleAreOneWorkPhase) {
    ActiveSession plain;
    plain.started_at = t;
    // With neither a cycle nor ends_at, the single work phase has no end.
    EXPECT_EQ(current_phase(plain, t + 99999), (Phase{PhaseKind::work, 1, std::nullopt}));
    plain.ends_at = t + 50 * min;
    EXPECT_EQ(current_phase(plain, t), (Phase{PhaseKind::work, 1, t + 50 * min}));

    // Cycles edited into the store by hand: no length, a negative length, and
    // lengths that overflow. None may fail or stop the program.
    for (const auto& [work, rest] :
         {std::pair<std::int64_t, std::int64_t>{0, 0}, {5, -5}, {-30, 10}}) {
        auto odd = cycled(work, rest, 3);
        odd.ends_at = t + 10;
        EXPECT_EQ(current_phase(odd, t + 5), (Phase{PhaseKind::work, 1, t + 10}))
            << work << " " << rest;
    }
    // A maximal work length must not overflow when the phase's end is computed.
    const auto huge = cycled(std::numeric_limits<std::int64_t>::max(), 5, std::nullopt);
    EXPECT_EQ(current_phase(huge, t + 5).kind, PhaseKind::work);
    const auto tiny = cycled(std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max(), std::nullopt);
    (void)current_phase(tiny, std::numeric_limits<std::int64_t>::max());
    auto far = cycled(0, 1, std::nullopt);
    far.started_at = std::numeric_limits<std::int64_t>::min();
    // The round count saturates at the largest uint32 value rather than wrapping.
    EXPECT_EQ(current_phase(far, std::numeric_limits<std::int64_t>::max()).round,
              std::numeric_limits<std::uint32_t>::max());
}

TEST(EnginePhase, WritesItsJsonForm) {
    const auto text = [](const Phase& p) { return write_record(p).value(); };
    // The phase kind is written as "break" or "work", and an absent end is written as null.
    EXPECT_EQ(text({PhaseKind::break_, 3, 100}), R"({"kind":"break","round":3,"ends_at":100})");
    EXPECT_EQ(text({PhaseKind::work, 1, std::nullopt}),
              R"({"kind":"work","round":1,"ends_at":null})");
}

}  // namespace
}  // namespace harnwick
