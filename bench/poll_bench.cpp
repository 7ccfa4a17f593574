// The poll tick is the program's heartbeat and holds the state lock for its
// whole run: one tick of a running session against a real WAL store file on
// disk, the built-in catalog and a full similar-task cache, next to the work
// it cannot avoid (its one accounting transaction of two writes, and one
// judgement) measured the same way, and the two side by side in one loop for
// their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/engine/snapshot.h"
#include "app/poll/poll_rules.h"
#include "app/poll/poll_tick.h"
#include "app/rules/on_task_cache.h"
#include "app/rules/target.h"
#include "app/rules/verdict.h"
#include "app/store/store.h"
#include "app/store/store_checkpoint.h"
#include "app/store/store_time.h"
#include "tests/support/null_platform.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

constexpr const char* k_task = "Draft the quarterly report for finance";

// The same window in front on every tick, never idle.
class BenchPlatform final : public testing::NullPlatform {
public:
    std::optional<ForegroundSample> sample_foreground() override { return sample; }
    std::uint32_t idle_seconds() override { return 1; }

    ForegroundSample sample{0x42, "Quarterly report draft - Google Docs - Google Chrome",
                            "chrome.exe", 777};
};

// The folder is declared first, so the store has closed when it goes.
struct TickBench {
    testing::TempDir folder;
    ManualClock clock{1'800'000'000};
    BenchPlatform platform;
    std::shared_ptr<AppStateLock> lock;

    TickBench() {
        auto state = testing::state_with_catalog(folder.path());
        if (!state) {
            std::fprintf(stderr, "poll bench: %s\n", state.error().c_str());
            std::abort();
        }
        state->settings.onboarded = true;
        // A full cache: 2000 marks over 200 targets, ten of them for the
        // window in front, so the similar-task scan does real work.
        for (int i = 0; i < 2000; ++i) {
            const std::string target = i % 200 == 0 ? "web:docs.google.com"
                                                    : "app:tool" + std::to_string(i % 200) + ".exe";
            remember_user_decision(state->on_task_marks,
                                   "task number " + std::to_string(i) + " quarterly planning notes",
                                   target);
        }
        // An open session: the bench runs far more ticks than any timed one lasts.
        if (!start_session_core(*state, k_task, std::nullopt, false, {}, std::nullopt,
                                std::nullopt))
            std::abort();
        lock = std::make_shared<AppStateLock>(std::move(*state));
    }
};

TickBench& bench() {
    static TickBench instance;
    return instance;
}

// Everything the tick does with the lock held.
void BM_PollTickLocked(benchmark::State& st) {
    auto& b = bench();
    for (auto _ : st) {
        b.clock.advance(3);
        auto locked = b.lock->lock();
        TickOutcome outcome = run_poll_tick(*locked, b.platform);
        benchmark::DoNotOptimize(outcome);
    }
    // Every tick must have judged and accounted, or the figure means nothing.
    auto locked = b.lock->lock();
    if (!locked->session || locked->tracking.status != FocusStatus::on_task) {
        st.SkipWithError("the tick did not judge a running session on task");
    }
}

// The tick with the state record the publish tail builds before it unlocks.
void BM_PollTickWithSnapshot(benchmark::State& st) {
    auto& b = bench();
    for (auto _ : st) {
        b.clock.advance(3);
        auto locked = b.lock->lock();
        TickOutcome outcome = run_poll_tick(*locked, b.platform);
        Snapshot snapshot = build_snapshot(*locked);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(snapshot);
    }
}

// What no tick can do without: the accounting transaction and one judgement.
struct TickParts {
    explicit TickParts(AppState& s)
        : target(classify_app(s.catalog, "chrome.exe",
                              "Quarterly report draft - Google Docs - Google Chrome")),
          day(today_key()) {}

    void run(AppState& s) {
        auto verdict = judge_target(s.db, s.catalog, s.settings.blocks, s.session->allow_only,
                                    s.on_task_marks, s.session->task, target);
        benchmark::DoNotOptimize(verdict);
        focus += 3;
        UnsavedTime time;
        time.add(day, 3, 0);
        time.set_session_focus(s.session->id, focus);
        benchmark::DoNotOptimize(save_time(s.db, time));
    }

    Target target;
    std::string day;
    std::int64_t focus = 0;
};

void BM_TickFloor(benchmark::State& st) {
    auto& b = bench();
    auto locked = b.lock->lock();
    TickParts parts(*locked);
    for (auto _ : st) {
        parts.run(*locked);
    }
}

double median_of(std::vector<double>& values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// A whole locked tick and its parts in one loop, taking turns at going first,
// so that a busy disk or machine weighs on both alike: the median of each and
// their ratio, and the slow ticks. The log is copied into the file between
// rounds, outside the lock and untimed, as the poll thread does once a minute;
// left to SQLite the copy (and its flush of both files) would fall into the
// commit that finds the log past 1000 pages, about one tick in 250.
void BM_TickAgainstItsParts(benchmark::State& st) {
    auto& b = bench();
    using Clock = std::chrono::steady_clock;
    TickParts parts(*b.lock->lock());
    auto checkpointer = open_checkpointer(b.lock->lock()->db);
    if (!checkpointer) {
        st.SkipWithError("cannot open the log checkpointer");
        return;
    }
    std::uint64_t rounds = 0;
    std::vector<double> tick_us;
    std::vector<double> parts_us;
    bool tick_first = true;
    for (auto _ : st) {
        for (int side = 0; side < 2; ++side) {
            const bool tick = (side == 0) == tick_first;
            const auto started = Clock::now();
            {
                auto locked = b.lock->lock();
                if (tick) {
                    b.clock.advance(3);
                    TickOutcome outcome = run_poll_tick(*locked, b.platform);
                    benchmark::DoNotOptimize(outcome);
                } else {
                    parts.run(*locked);
                }
            }
            const double took =
                std::chrono::duration<double, std::micro>(Clock::now() - started).count();
            (tick ? tick_us : parts_us).push_back(took);
        }
        tick_first = !tick_first;
        if (++rounds % k_checkpoint_every == 0) {
            st.PauseTiming();
            benchmark::DoNotOptimize(checkpointer->checkpoint());
            st.ResumeTiming();
        }
    }
    const double slowest = tick_us.empty() ? 0 : *std::max_element(tick_us.begin(), tick_us.end());
    const auto slow =
        std::count_if(tick_us.begin(), tick_us.end(), [](double us) { return us > 1000; });
    const double tick_median = median_of(tick_us);
    const double parts_median = median_of(parts_us);
    st.counters["tick_p50_us"] = tick_median;
    st.counters["parts_p50_us"] = parts_median;
    st.counters["ratio"] = parts_median > 0 ? tick_median / parts_median : 0;
    st.counters["tick_max_us"] = slowest;
    st.counters["ticks_over_1ms"] = static_cast<double>(slow);
}

// Each takes the standard flags: --benchmark_repetitions=9 gives medians of
// the first three as well.
BENCHMARK(BM_PollTickLocked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollTickWithSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAgainstItsParts)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace harnwick

BENCHMARK_MAIN();
