#pragma once
// A fresh folder per test, removed with everything in it when the test ends.
// It lives under $HARNWICK_TEST_TMP when set (the test build sets it), else
// under the system's temporary folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace harnwick::testing {

class TempDir {
public:
    // The folder's name starts with the running test's name, for finding it
    // while a test is being debugged.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Where test folders go: $HARNWICK_TEST_TMP when set, else the system's
// temporary folder.
std::filesystem::path test_temp_root();

// Whole-file helpers for tests that build or inspect files byte by byte.
std::string read_file_bytes(const std::filesystem::path& path);
void write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace harnwick::testing
