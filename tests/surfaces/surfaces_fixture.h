#pragma once
// A running program in memory for the surface tests: the in-memory shell with
// its three configured windows and the tray, the scripted platform, and an
// AppState with a real store file in a fresh temporary folder, managed by the
// shell like setup does. Every shell call made under the state lock fails the
// test (the in-memory shell checks that by itself).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/engine/app_state.h"
#include "app/store/store.h"
#include "app/surfaces/tray.h"
#include "tests/support/memory_shell.h"
#include "tests/support/scripted_platform.h"

namespace harnwick {

class SurfacesAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("HARNWICK_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                   (std::string("surfaces-") + info->test_suite_name() + "-" + info->name() + "-" +
                    std::to_string(getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        auto db = open_db(m_folder / "harnwick.db");
        ASSERT_TRUE(db) << db.error().text();
        AppState initial;
        initial.db = std::move(*db);
        shared = std::make_shared<AppStateLock>(std::move(initial));
        manage(shell, shared);
        shell.add_configured_windows();
        ASSERT_TRUE(setup_tray(app));
        shell.clear_calls();
    }

    void TearDown() override {
        {
            auto state = shared->lock();
            state->db = Store();
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    testing::MemoryShell shell;
    testing::ScriptedPlatform platform;
    App app{shell, platform};
    std::shared_ptr<AppStateLock> shared;

private:
    std::filesystem::path m_folder;
};

}  // namespace harnwick
