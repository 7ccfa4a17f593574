#pragma once
// A running program in memory for the tests of the surfaces and of what drives
// them (commands, updates): the in-memory shell with its three configured
// windows and the tray, the scripted platform, and an AppState with a real
// store file in a fresh temporary folder, managed by the shell like setup
// does. Every shell call made under the state lock fails the test (the
// in-memory shell checks that by itself).

#include <gtest/gtest.h>

#include <memory>

#include "app/engine/app_state.h"
#include "app/surfaces/tray.h"
#include "tests/support/memory_shell.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace harnwick {

class SurfacesAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto initial = testing::state_on_store(m_folder.path());
        ASSERT_TRUE(initial) << initial.error();
        shared = std::make_shared<AppStateLock>(std::move(*initial));
        shell.kept().state.keep(shared);
        shell.add_configured_windows();
        ASSERT_TRUE(setup_tray(app));
        shell.clear_calls();
    }

private:
    // Declared first, so it goes after the shell and the state have let go
    // of the store.
    testing::TempDir m_folder;

protected:
    testing::MemoryShell shell;
    testing::ScriptedPlatform platform;
    App app{shell, platform};
    std::shared_ptr<AppStateLock> shared;
};

}  // namespace harnwick
