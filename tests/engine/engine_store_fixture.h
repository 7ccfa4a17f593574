#pragma once
// A real store file in a fresh temporary folder, inside an AppState, for the
// engine's tests.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/engine/app_state.h"
#include "app/store/store.h"

namespace harnwick {

class EngineStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("HARNWICK_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                   (std::string("engine-") + info->test_suite_name() + "-" + info->name() + "-" +
                    std::to_string(getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        auto db = open_db(m_folder / "harnwick.db");
        ASSERT_TRUE(db) << db.error().text();
        state.db = std::move(*db);
    }
    void TearDown() override {
        state.db = Store();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void exec(const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(state.db.handle(), sql.c_str(), nullptr, nullptr, &message);
        ASSERT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in " << sql;
    }

    // The first column of the first row as text; none for no row or NULL.
    std::optional<std::string> query(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(state.db.handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(state.db.handle());
        std::optional<std::string> out;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        return out;
    }

    AppState state;

private:
    std::filesystem::path m_folder;
};

}  // namespace harnwick
