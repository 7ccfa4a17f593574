// The cost of one poll tick's time accounting: today's totals and the running
// session's focused seconds, two autocommit writes on a WAL file. Measured
// through the store and through the bare SQLite C API in the same run, each on
// a file of its own made by the store (same schema, same pragmas).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/store.h"

namespace {

namespace fs = std::filesystem;
using namespace harnwick;

class BenchFolder {
public:
    explicit BenchFolder(const char* name) {
        const char* root = std::getenv("HARNWICK_TEST_TMP");
        const fs::path base = root != nullptr && *root != '\0' ? fs::path(root)
                                                               : fs::temp_directory_path();
        m_path = base / (std::string("store_bench-") + name + "-" + std::to_string(::getpid()) +
                         "-" +
                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(m_path);
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// A store with one running session, ready for accounting.
std::int64_t prepare(Store& store) {
    auto id = insert_session(store, {"Write essay", 1, std::nullopt, false, "{}"});
    return id.value_or(0);
}

void BM_TickAccounting_Store(benchmark::State& state) {
    BenchFolder folder("store");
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
        auto totals = add_daily_totals(store, day, 3, 0);
        auto session = save_session_focus(store, id, focus);
        if (!totals || !session) {
            state.SkipWithError("store write failed");
            return;
        }
    }
}

void BM_TickAccounting_BareSqlite(benchmark::State& state) {
    BenchFolder folder("bare");
    std::int64_t id = 0;
    {
        auto opened = open_store(folder.path());
        if (!opened) {
            state.SkipWithError(opened.error().text().c_str());
            return;
        }
        id = prepare(*opened);
    }
    sqlite3* db = nullptr;
    const std::string path = (folder.path() / "harnwick.db").string();
    sqlite3_open_v2(path.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                        SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    const char* totals_sql =
        "INSERT INTO daily_totals (day, focus_secs, drift_secs) VALUES (?1, ?2, ?3) ON "
        "CONFLICT(day) DO UPDATE SET focus_secs = focus_secs + ?2, drift_secs = drift_secs + ?3";
    const char* focus_sql = "UPDATE sessions SET focus_secs = ?2 WHERE id = ?1";
    sqlite3_stmt* totals = nullptr;
    sqlite3_stmt* session = nullptr;
    sqlite3_prepare_v3(db, totals_sql, -1, SQLITE_PREPARE_PERSISTENT, &totals, nullptr);
    sqlite3_prepare_v3(db, focus_sql, -1, SQLITE_PREPARE_PERSISTENT, &session, nullptr);
    const std::string day = "2026-03-09";
    std::int64_t focus = 0;
    for (auto _ : state) {
        focus += 3;
        sqlite3_bind_text(totals, 1, day.c_str(), static_cast<int>(day.size()), SQLITE_STATIC);
        sqlite3_bind_int64(totals, 2, 3);
        sqlite3_bind_int64(totals, 3, 0);
        const int a = sqlite3_step(totals);
        sqlite3_reset(totals);
        sqlite3_bind_int64(session, 1, id);
        sqlite3_bind_int64(session, 2, focus);
        const int b = sqlite3_step(session);
        sqlite3_reset(session);
        if (a != SQLITE_DONE || b != SQLITE_DONE) {
            state.SkipWithError("bare write failed");
            break;
        }
    }
    sqlite3_finalize(totals);
    sqlite3_finalize(session);
    sqlite3_close_v2(db);
}

// The two commits dominate and the disk is shared, so compare medians of
// several repetitions; --benchmark_enable_random_interleaving=true also spreads
// other load on the machine evenly over both sides.
BENCHMARK(BM_TickAccounting_BareSqlite)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickAccounting_Store)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
