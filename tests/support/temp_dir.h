#pragma once
// A fresh folder per test, removed with everything in it when the test ends.
// It lives under $HARNWICK_TEST_TMP when set (the test build sets it), else
// under the system's temporary folder. Only its owner may enter it, as XDG
// asks of a runtime folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace harnwick::testing {

// Where a folder goes.
enum class TempDirPlace {
    // Under test_temp_root(), its name starting with the running test's name,
    // for finding it while a test is being debugged.
    test_root,
    // Under /tmp with a short name, as /run/user/N is: for sockets, whose
    // paths have a limit of about a hundred bytes.
    short_path,
};

class TempDir {
public:
    explicit TempDir(TempDirPlace place = TempDirPlace::test_root);
    ~TempDir();  // removes it unless kept
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }
    // Leaves the folder behind when this object goes, for reading the logs of
    // a run by hand.
    void keep() { m_kept = true; }

private:
    std::filesystem::path m_path;
    bool m_kept = false;
};

// Where test folders go: $HARNWICK_TEST_TMP when set, else the system's
// temporary folder.
std::filesystem::path test_temp_root();

// Whole-file helpers for tests that build or inspect files byte by byte.
std::string read_file_bytes(const std::filesystem::path& path);
void write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace harnwick::testing
