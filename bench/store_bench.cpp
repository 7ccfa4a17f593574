// The cost of one poll tick's time accounting: today's totals and the running
// session's focused seconds, two writes in one transaction on a WAL file. Measured
// through the store and through the bare SQLite C API in the same run, each on
// a file of its own made by the store (same schema, same pragmas).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/store/store.h"
#include "app/store/store_time.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace harnwick;

// A store with one running session, ready for accounting.
std::int64_t prepare(Store& store) {
    auto id = insert_session(store, {"Write essay", 1, std::nullopt, false, "{}"});
    return id.value_or(0);
}

bool store_tick(Store& store, std::int64_t id, const std::string& day, std::int64_t focus) {
    UnsavedTime time;
    time.add(day, 3, 0);
    time.set_session_focus(id, focus);
    return save_time(store, time).failures.empty();
}

void BM_TickAccounting_Store(benchmark::State& state) {
    harnwick::testing::TempDir folder;
    auto opened = open_store(folder.path());
    if (!opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    Store store = std::move(*opened);
    const std::int64_t id = prepare(store);
    const std::string day = "2026-03-09";
    std::int64_t focus = 0;
    for (auto _ : state) {
        focus += 3;
        if (!store_tick(store, id, day, focus)) {
            state.SkipWithError("store write failed");
            return;
        }
    }
}

// The same transaction through the bare C API: opened with the same flags and
// pragmas, every statement prepared once, bound, stepped and reset.
class BareAccounting {
public:
    explicit BareAccounting(const fs::path& folder) {
        {
            auto opened = open_store(folder);
            if (!opened) return;
            m_id = prepare(*opened);
        }
        const std::string path = (folder / "harnwick.db").string();
        sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                            SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_busy_timeout(m_db, 2000);
        sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(m_db,
                           "INSERT INTO daily_totals (day, focus_secs, drift_secs) VALUES (?1, "
                           "?2, ?3) ON CONFLICT(day) DO UPDATE SET focus_secs = focus_secs + ?2, "
                           "drift_secs = drift_secs + ?3",
                           -1, SQLITE_PREPARE_PERSISTENT, &m_totals, nullptr);
        sqlite3_prepare_v3(m_db, "UPDATE sessions SET focus_secs = ?2 WHERE id = ?1", -1,
                           SQLITE_PREPARE_PERSISTENT, &m_session, nullptr);
        sqlite3_prepare_v3(m_db, "BEGIN IMMEDIATE", -1, SQLITE_PREPARE_PERSISTENT, &m_begin,
                           nullptr);
        sqlite3_prepare_v3(m_db, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &m_commit, nullptr);
    }
    ~BareAccounting() {
        sqlite3_finalize(m_totals);
        sqlite3_finalize(m_session);
        sqlite3_finalize(m_begin);
        sqlite3_finalize(m_commit);
        sqlite3_close_v2(m_db);
    }
    BareAccounting(const BareAccounting&) = delete;
    BareAccounting& operator=(const BareAccounting&) = delete;

    bool ready() const {
        return m_totals != nullptr && m_session != nullptr && m_begin != nullptr &&
               m_commit != nullptr;
    }

    bool tick(const std::string& day, std::int64_t focus) {
        const int begun = sqlite3_step(m_begin);
        sqlite3_reset(m_begin);
        sqlite3_bind_text(m_totals, 1, day.c_str(), static_cast<int>(day.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_totals, 2, 3);
        sqlite3_bind_int64(m_totals, 3, 0);
        const int a = sqlite3_step(m_totals);
        sqlite3_reset(m_totals);
        sqlite3_clear_bindings(m_totals);
        sqlite3_bind_int64(m_session, 1, m_id);
        sqlite3_bind_int64(m_session, 2, focus);
        const int b = sqlite3_step(m_session);
        sqlite3_reset(m_session);
        sqlite3_clear_bindings(m_session);
        const int committed = sqlite3_step(m_commit);
        sqlite3_reset(m_commit);
        return begun == SQLITE_DONE && a == SQLITE_DONE && b == SQLITE_DONE &&
               committed == SQLITE_DONE;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_totals = nullptr;
    sqlite3_stmt* m_session = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    std::int64_t m_id = 0;
};

void BM_TickAccounting_BareSqlite(benchmark::State& state) {
    harnwick::testing::TempDir folder;
    BareAccounting bare(folder.path());
    if (!bare.ready()) {
        state.SkipWithError("cannot prepare the bare statements");
        return;
    }
    const std::string day = "2026-03-09";
    std::int64_t focus = 0;
    for (auto _ : state) {
        focus += 3;
        if (!bare.tick(day, focus)) {
            state.SkipWithError("bare write failed");
            return;
        }
    }
}

// Both sides in one loop, alternating which goes first, so that a busy disk
// weighs on both alike; reports each side's mean and their ratio.
void BM_TickAccounting_Paired(benchmark::State& state) {
    harnwick::testing::TempDir store_folder;
    harnwick::testing::TempDir bare_folder;
    auto opened = open_store(store_folder.path());
    BareAccounting bare(bare_folder.path());
    if (!opened || !bare.ready()) {
        state.SkipWithError("cannot open the two files");
        return;
    }
    Store store = std::move(*opened);
    const std::int64_t id = prepare(store);
    const std::string day = "2026-03-09";
    std::int64_t focus = 0;
    double store_secs = 0;
    double bare_secs = 0;
    bool store_first = true;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        focus += 3;
        bool ok = true;
        for (int side = 0; side < 2; ++side) {
            const bool run_store = (side == 0) == store_first;
            const auto t0 = Clock::now();
            ok = (run_store ? store_tick(store, id, day, focus) : bare.tick(day, focus)) && ok;
            const double took = std::chrono::duration<double>(Clock::now() - t0).count();
            (run_store ? store_secs : bare_secs) += took;
        }
        store_first = !store_first;
        if (!ok) {
            state.SkipWithError("write failed");
            return;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["store_us"] = store_secs / n * 1e6;
    state.counters["bare_us"] = bare_secs / n * 1e6;
    state.counters["ratio"] = bare_secs > 0 ? store_secs / bare_secs : 0;
}

// The disk is shared, so compare medians of several repetitions
// (--benchmark_repetitions=7 --benchmark_report_aggregates_only=true);
// --benchmark_enable_random_interleaving=true also spreads other load on the
// machine evenly over both sides.
BENCHMARK(BM_TickAccounting_BareSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAccounting_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAccounting_Paired)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
