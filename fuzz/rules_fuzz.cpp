// Titles and addresses come from other programs and from the network: any bytes,
// of any length, must classify and judge without a crash, and the results must
// keep the shape the rest of the program relies on.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/base/unicode_text.h"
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

struct World {
    Catalog catalog;
    Store store;
    OnTaskCache marks;
};

World& world() {
    static World* w = [] {
        auto catalog = read_catalog(builtin_catalog_text());
        auto store = open_db(":memory:");
        if (!catalog || !store) std::abort();
        return new World{std::move(*catalog), std::move(*store), {}};
    }();
    return *w;
}

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void check_shape(const Target& target) {
    check(target.is_browser || (!target.host && !target.site));
    check(!target.host || (target.is_browser && target.site == target.host));
    // A host is never empty and never keeps the root's dot.
    check(!target.host || (!target.host->empty() && !target.host->ends_with('.')));
    check(valid_utf8(target.title) == target.title);
}

}  // namespace
}  // namespace harnwick

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace harnwick;
    World& w = world();
    FuzzedDataProvider input(data, size);
    const std::string exe = input.ConsumeRandomLengthString(64);
    const std::string title = input.ConsumeRandomLengthString(4096);
    const std::string address = input.ConsumeRandomLengthString(4096);
    const std::string task = input.ConsumeRandomLengthString(512);
    const std::string entry = input.ConsumeRandomLengthString(256);
    const bool with_allow = input.ConsumeBool();
    const bool remember = input.ConsumeBool();

    const Target window = classify_app(w.catalog, exe, title);
    check_shape(window);
    const Target page = classify_url(w.catalog, exe, address, title);
    check_shape(page);

    BlockList blocks{{"social", "entertainment", "games", "news", "shopping"}, {entry}};
    std::optional<AllowList> allow;
    if (with_allow) allow = AllowList{{exe}, {entry}};
    for (const Target* target : {&window, &page}) {
        const Verdict verdict =
            judge_target(w.store, w.catalog, blocks, allow, w.marks, task, *target);
        check(!std::holds_alternative<verdict::OwnWindow>(verdict));
        (void)entry_matches(entry, *target);
    }
    // Keep the cache near the size the program runs with.
    if (remember && w.marks.size() < 4000)
        remember_user_decision(w.marks, normalize_text(task), target_key(page));
    return 0;
}
