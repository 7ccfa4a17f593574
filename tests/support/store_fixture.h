#pragma once
// Real store files in fresh temporary folders: fixtures for the tests of the
// store and of the layers above it, and the program's state on such a file for
// tests and benchmarks. In each fixture the folder is declared before what
// holds the store, so the store has closed by the time the folder goes.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <string>

#include "app/engine/app_state.h"
#include "app/store/store.h"
#include "tests/support/temp_dir.h"

namespace harnwick::testing {

// A fresh AppState whose store is opened in `folder` the way start-up opens
// it; the error's text when it does not open.
std::expected<AppState, std::string> state_on_store(const std::filesystem::path& folder);
// The same with the built-in catalog read in, as every rule needs it.
std::expected<AppState, std::string> state_with_catalog(const std::filesystem::path& folder);

// A store in a fresh folder, opened before each test.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;

private:
    TempDir m_folder;

protected:
    Store store;
};

// An AppState on a store in a fresh folder, opened before each test.
class StoreStateTest : public ::testing::Test {
protected:
    void SetUp() override;

private:
    TempDir m_folder;

protected:
    AppState state;
};

}  // namespace harnwick::testing
