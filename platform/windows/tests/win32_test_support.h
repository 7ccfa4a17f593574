#pragma once
// What the Windows layer's tests share beside GoogleTest: real windows and a
// second process to own them, under Wine.
//
// A test that needs a second process starts this same executable with
// "--child NAME ARGS..."; main() hands such a run to run_child() before
// GoogleTest sees the command line.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/patience.h"

namespace harnwick::test {

// `ms` stretched by the tests' patience, for the Windows calls that take a
// DWORD of milliseconds.
inline DWORD patient_ms(DWORD ms) {
    return static_cast<DWORD>(testing::patient(std::chrono::milliseconds(ms)).count());
}

// A second process running the child part `name`; killed when this goes.
class Child {
public:
    Child(const char* name, const std::vector<std::wstring>& args);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return m_info.hProcess != nullptr; }
    DWORD pid() const { return m_info.dwProcessId; }
    HANDLE process() const { return m_info.hProcess; }
    // Waits for the process to end (`ms` stretched by the tests' patience);
    // its exit code, or STILL_ACTIVE on timeout.
    DWORD wait(DWORD ms);

private:
    PROCESS_INFORMATION m_info{};
};

// The child part's exit code when this process was started as a Child, or
// nothing when it runs the tests.
std::optional<int> run_child();

// The top-level window of `pid` whose title is `title`, waiting up to `ms`
// (stretched by the tests' patience).
HWND find_window(DWORD pid, const std::wstring& title, DWORD ms);

// A visible top-level window of this thread with the given title; pumps nothing.
HWND make_window(const std::wstring& title);
// Handles the messages queued for this thread for about `ms`.
void pump(DWORD ms);

// This executable's file name, as Windows reports it.
std::wstring own_exe_name();

}  // namespace harnwick::test
