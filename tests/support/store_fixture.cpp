/*
 * Opens the program's store in a given folder and wraps it in a fresh AppState, optionally with
 * the built-in catalog. The two fixtures open their store in SetUp, before each test body runs.
 */
#include "tests/support/store_fixture.h"

#include <utility>

#include "app/records/catalog.h"

namespace harnwick::testing {

std::expected<AppState, std::string> state_on_store(const std::filesystem::path& folder) {
    auto opened = open_store(folder);
    if (!opened) return std::unexpected(opened.error().text());
    AppState state;
    state.db = std::move(*opened);
    return state;
}

std::expected<AppState, std::string> state_with_catalog(const std::filesystem::path& folder) {
    auto state = state_on_store(folder);
    // A store failure comes back unchanged, without the catalog prefix.
    if (!state) return state;
    auto catalog = read_catalog(builtin_catalog_text());
    if (!catalog) return std::unexpected("built-in catalog: " + catalog.error().text());
    state->catalog = std::move(*catalog);
    return state;
}

void StoreTest::SetUp() {
    auto opened = open_store(m_folder.path());
    // A fatal assertion in SetUp makes gtest skip the test body, so store is never used unopened.
    ASSERT_TRUE(opened) << opened.error().text();
    store = std::move(*opened);
}

void StoreStateTest::SetUp() {
    auto opened = state_on_store(m_folder.path());
    ASSERT_TRUE(opened) << opened.error();
    state = std::move(*opened);
}

}  // namespace harnwick::testing
