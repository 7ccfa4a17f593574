#pragma once
// A real store file in a fresh temporary folder, inside an AppState, for the
// engine's tests, with raw SQL on the store's own connection.

#include <optional>
#include <string>

#include "tests/support/store_fixture.h"
#include "tests/support/store_raw.h"

namespace harnwick {

class EngineStoreTest : public testing::StoreStateTest {
protected:
    void exec(const std::string& sql) { testing::RawDb(state.db.handle()).exec(sql); }

    // The first column of the first row as text; none for no row or NULL.
    std::optional<std::string> query(const std::string& sql) {
        return testing::RawDb(state.db.handle()).query_text(sql);
    }
};

}  // namespace harnwick
