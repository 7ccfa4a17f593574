#pragma once
// A small test runner for the Windows layer: GoogleTest is not cross-built, and
// under Wine one executable a group keeps start-up costs down. Each test is a
// function; CHECK failures are counted and reported with their place, and the
// run ends with a summary and a non-zero status when anything failed.
//
// A test that needs a second process starts this same executable with
// "--child NAME ARGS..."; HARNESS_CHILD(NAME) is what that process runs.

#include <windows.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace harness {

using TestFn = void (*)();
using ChildFn = int (*)(const std::vector<std::wstring>& args);

bool add_test(const char* name, TestFn fn);
bool add_child(const char* name, ChildFn fn);
void fail(const char* file, int line, const std::string& what);
// Stops the current test (after a failure that makes the rest meaningless).
[[noreturn]] void abort_test();

template <typename T>
void print(std::ostringstream& out, const T& value) {
    if constexpr (std::is_integral_v<T>) {
        out << +value;  // bytes as numbers, not characters
    } else {
        out << value;
    }
}

template <typename A, typename B>
std::string describe(const A& a, const B& b) {
    std::ostringstream out;
    print(out, a);
    out << " vs ";
    print(out, b);
    return out.str();
}

// A second process running HARNESS_CHILD(name); killed when this goes.
class Child {
public:
    Child(const char* name, const std::vector<std::wstring>& args);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return m_info.hProcess != nullptr; }
    DWORD pid() const { return m_info.dwProcessId; }
    HANDLE process() const { return m_info.hProcess; }
    // Waits for the process to end; its exit code, or STILL_ACTIVE on timeout.
    DWORD wait(DWORD ms);

private:
    PROCESS_INFORMATION m_info{};
};

// The top-level window of `pid` whose title is `title`, waiting up to `ms`.
HWND find_window(DWORD pid, const std::wstring& title, DWORD ms);

// A visible top-level window of this thread with the given title; pumps nothing.
HWND make_window(const std::wstring& title);
// Handles the messages queued for this thread for about `ms`.
void pump(DWORD ms);

// This executable's file name, as Windows reports it.
std::wstring own_exe_name();

}  // namespace harness

#define HARNESS_CAT2(a, b) a##b
#define HARNESS_CAT(a, b) HARNESS_CAT2(a, b)

#define HARNESS_TEST(name)                                                         \
    static void name();                                                            \
    [[maybe_unused]] static const bool HARNESS_CAT(name, _added) =                 \
        harness::add_test(#name, &name);                                           \
    static void name()

#define HARNESS_CHILD(name)                                                        \
    static int HARNESS_CAT(child_, name)(const std::vector<std::wstring>& args);   \
    [[maybe_unused]] static const bool HARNESS_CAT(name, _child_added) =           \
        harness::add_child(#name, &HARNESS_CAT(child_, name));                     \
    static int HARNESS_CAT(child_, name)(const std::vector<std::wstring>& args)

#define CHECK(cond)                                                                \
    do {                                                                           \
        if (!(cond)) harness::fail(__FILE__, __LINE__, "CHECK(" #cond ")");        \
    } while (0)

#define CHECK_EQ(a, b)                                                             \
    do {                                                                           \
        const auto harness_a = (a);                                                \
        const auto harness_b = (b);                                                \
        if (!(harness_a == harness_b)) {                                           \
            harness::fail(__FILE__, __LINE__,                                      \
                          "CHECK_EQ(" #a ", " #b "): " +                           \
                              harness::describe(harness_a, harness_b));            \
        }                                                                          \
    } while (0)

// Like CHECK, but the test stops here when it fails.
#define REQUIRE(cond)                                                              \
    do {                                                                           \
        if (!(cond)) {                                                             \
            harness::fail(__FILE__, __LINE__, "REQUIRE(" #cond ")");               \
            harness::abort_test();                                                 \
        }                                                                          \
    } while (0)
