/*
 * Makes a uniquely named folder per test, so parallel test processes and several folders in one
 * test never collide. The name joins a prefix, the process id, a steady-clock stamp and a
 * process-wide counter. mkdir, which fails on an existing path, decides whether a name is taken.
 * The destructor removes the tree unless it is kept. Whole-file read and write helpers sit
 * alongside.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace harnwick::testing {

namespace {

std::string test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("harnwick");
    // Parameterized names contain slashes, e.g. "Suite/Param.Case/0" becomes "Suite_Param.Case_0",
    // so the name stays one path component.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ' ') c = '_';
    return name;
}

}  // namespace

std::filesystem::path test_temp_root() {
    // An empty variable counts as unset.
    if (const char* root = std::getenv("HARNWICK_TEST_TMP"); root != nullptr && *root != '\0')
        return root;
    return std::filesystem::temp_directory_path();
}

TempDir::TempDir(TempDirPlace place) {
    // Static and atomic, so two folders made in the same process within the same clock tick still
    // differ.
    static std::atomic<unsigned> counter{0};
    const bool short_path = place == TempDirPlace::short_path;
    const std::filesystem::path root = short_path ? std::filesystem::path("/tmp")
                                                  : test_temp_root();
    std::filesystem::create_directories(root);
    const std::string name = short_path ? std::string("hwk") : test_name();
    // The stamp is taken once; on a clash only the counter moves, e.g.
    // "Store.Opens-1234-987654321-0" then "-1".
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        const auto candidate = root / (name + "-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(stamp) + "-" + std::to_string(counter++));
        // Unlike create_directories, mkdir fails on an existing folder, so a folder is never
        // shared with another process; 0700 keeps others out.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            m_path = candidate;
            return;
        }
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot make a test folder");
    }
}

TempDir::~TempDir() {
    if (m_kept) return;
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind silently.
    std::filesystem::remove_all(m_path, ec);
}

std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened leaves the stream failed too, so it throws here as well.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace harnwick::testing
