// The rules run with the state lock held on every poll tick and bridge report:
// classify a window or a page, then judge it against the task.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/catalog.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"
#include "app/rules/block_rules.h"
#include "app/rules/on_task_cache.h"
#include "app/rules/target.h"
#include "app/rules/verdict.h"
#include "app/store/store.h"

namespace harnwick {
namespace {

// Parses the built-in catalog text once, on the first call, and gives every benchmark the same
// instance, so parsing never falls inside a timed loop.
const Catalog& builtin_catalog() {
    static const Catalog catalog = [] {
        auto read = read_catalog(builtin_catalog_text());
        // If the catalog cannot be read, every result would be meaningless, so the error text goes
        // to stderr and the process aborts instead of measuring.
        if (!read) {
            std::fprintf(stderr, "catalog: %s\n", read.error().text().c_str());
            std::abort();
        }
        return std::move(*read);
    }();
    return catalog;
}

struct Window {
    std::string_view exe;
    std::string_view title;
};

// These window samples are cycled through by the classify and judge benchmarks. Their titles mix
// multi-byte UTF-8 text with several browsers and one editor, so classification takes more than
// one path.
constexpr std::array<Window, 8> k_windows = {{
    {"chrome.exe", "Pull requests \xC2\xB7 harnwick/core - Google Chrome"},
    {"firefox.exe",
     "(12) Funny cats compilation \xE2\x80\x93 YouTube \xE2\x80\x94 Mozilla Firefox"},
    {"msedge.exe", "Quarterly report and 2 more pages - Work - Microsoft\xE2\x80\x8B Edge"},
    {"chrome.exe", "Inbox (3) - someone@example.com - Mail | Personal - Google Chrome"},
    {"brave.exe",
     "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8 | "
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 - Profile 2 - Brave"},
    {"chrome.exe", "Untitled spreadsheet - Google Sheets - Google Chrome"},
    {"code.exe", "verdict.cpp - harnwick - Visual Studio Code"},
    {"firefox.exe",
     "Stack Overflow - Where Developers Learn, Share, & Build Careers "
     "\xE2\x80\x94 Mozilla Firefox"},
}};

struct Page {
    std::string_view url;
    std::string_view title;
};

// Among these page samples is a URL with blanks around it, an upper-case scheme and host, user
// info and an explicit port.
constexpr std::array<Page, 6> k_pages = {{
    {"https://github.com/harnwick/core/pull/42?tab=files#diff-3",
     "Add rules by someone \xC2\xB7 Pull Request #42"},
    {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s", "Never Gonna Give You Up - YouTube"},
    {"  HTTPS://User@Docs.Google.COM:443/document/d/1abc/edit  ", "Quarterly report - Google Docs"},
    {"http://localhost:5173/", "Harnwick"},
    {"https://old.reddit.com/r/cpp/comments/abc/", "Why C++23 - r/cpp"},
    {"https://en.wikipedia.org/wiki/Jaccard_index", "Jaccard index - Wikipedia"},
}};

void BM_ClassifyApp(benchmark::State& state) {
    const Catalog& catalog = builtin_catalog();
    std::size_t i = 0;
    for (auto _ : state) {
        // Taking i modulo the array size walks the samples in turn, so i = 8 wraps back to window
        // 0. The result goes through DoNotOptimize so that the call is kept.
        const auto& window = k_windows[i++ % k_windows.size()];
        benchmark::DoNotOptimize(classify_app(catalog, window.exe, window.title));
    }
}
BENCHMARK(BM_ClassifyApp);

void BM_ClassifyUrl(benchmark::State& state) {
    const Catalog& catalog = builtin_catalog();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& page = k_pages[i++ % k_pages.size()];
        // Every page is classified with "browser" as its app, so only the URL and title change
        // between iterations.
        benchmark::DoNotOptimize(classify_url(catalog, "browser", page.url, page.title));
    }
}
BENCHMARK(BM_ClassifyUrl);

// 2000 marks as the store would give them: many tasks over a few hundred
// targets, some of them the targets judged below.
OnTaskCache full_cache(const std::vector<std::string>& judged_keys) {
    static constexpr std::array<std::string_view, 16> k_words = {
        "essay",   "history", "report", "quarterly", "budget", "slides", "thesis",  "chapter",
        "invoice", "client",  "design", "logo",      "api",    "bug",    "release", "notes"};
    OnTaskCache cache;
    unsigned seed = 7;
    // Each step is an unsigned linear congruential update that wraps modulo 2^32. The fixed seed
    // builds the same cache on every run, so results can be compared across runs.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // The loop is bounded by the cache's own size rather than by a count of inserts, so it stops
    // at 2000 entries as the cache counts them.
    while (cache.size() < 2000) {
        std::string task;
        // This gives each task 2 to 5 words, because next() % 4 is 0 to 3.
        const unsigned count = 2 + next() % 4;
        for (unsigned w = 0; w < count; ++w) {
            task += k_words[(next() >> 8) % k_words.size()];
            task += ' ';
        }
        const unsigned pick = next() >> 4;
        // About one pick in ten (pick % 10 == 0) reuses a judged target's key, so judged_keys must
        // not be empty. The rest spread over 300 made-up sites: pick 1234 gives "web:site34.com".
        const std::string key = pick % 10 == 0 ? judged_keys[pick % judged_keys.size()]
                                               : "web:site" + std::to_string(pick % 300) + ".com";
        remember_user_decision(cache, task, key);
    }
    return cache;
}

void BM_JudgeTarget(benchmark::State& state) {
    const Catalog& catalog = builtin_catalog();
    // The database lives in memory, so the timed lookups never touch a disk.
    auto opened = open_db(":memory:");
    // If the store fails to open, the benchmark is skipped with the store's own error text.
    if (!opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    Store store = std::move(*opened);
    // Some stored answers, none for the targets judged, so every judgement
    // reaches the score after the lookup.
    for (int i = 0; i < 200; ++i) {
        (void)upsert_decision(store, "task " + std::to_string(i),
                              "web:site" + std::to_string(i) + ".com", DecisionVerdict::on_task,
                              "user", 1700000000 + i);
    }

    // The first list names three categories and the second three entries. Samples that these block
    // are dropped below.
    const BlockList blocks{{"social", "entertainment", "games"},
                           {"Chat.exe", "example.org", "news"}};
    // With no allow-list, only the block list can rule a target out.
    const std::optional<AllowList> no_allow;

    // Only targets that no rule blocks: they take the whole way, lookup and score.
    std::vector<Target> targets;
    auto keep = [&](Target target) {
        // A target is kept only when block_decision yields nothing for it.
        if (!block_decision(catalog, blocks, no_allow, target))
            targets.push_back(std::move(target));
    };
    for (const auto& page : k_pages) keep(classify_url(catalog, "browser", page.url, page.title));
    for (const auto& window : k_windows) keep(classify_app(catalog, window.exe, window.title));
    std::vector<std::string> keys;
    for (const auto& target : targets) keys.push_back(target_key(target));
    // The cache is built from the kept targets' keys, so some of its marks match the targets that
    // are judged.
    const OnTaskCache cache = full_cache(keys);
    // This reports how many samples survived the block filter, which is the number of distinct
    // targets the timed loop cycles through.
    state.counters["targets"] = static_cast<double>(targets.size());
    const std::string task = "Finish the quarterly report draft for the client";
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& target = targets[i++ % targets.size()];
        benchmark::DoNotOptimize(judge_target(store, catalog, blocks, no_allow, cache, task,
                                              target));
    }
}
BENCHMARK(BM_JudgeTarget);

}  // namespace
}  // namespace harnwick

// This supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
