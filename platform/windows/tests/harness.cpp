/*
 * Runs the Windows test executable. HARNESS_TEST and HARNESS_CHILD register functions into two
 * lists during static initialisation, and main either runs one named child or runs the registered
 * tests in order. Each test starts with a zeroed failure count that fail increments; abort_test
 * throws Aborted to leave a test early, and main catches it and goes on to the next. Child starts
 * this same executable with --child and a name, and kills it if it is still running when the Child
 * goes. find_window, make_window and pump serve tests that need windows in this or another
 * process.
 */
#include "harness.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include <shellapi.h>

namespace harness {
namespace {

struct Entry {
    const char* name;
    TestFn fn;
};
struct ChildEntry {
    const char* name;
    ChildFn fn;
};

// Function-local statics, so each list exists before any registration made from another file's
// static initialiser, whatever order the files initialise in.
std::vector<Entry>& tests() {
    static std::vector<Entry> all;
    return all;
}
std::vector<ChildEntry>& children() {
    static std::vector<ChildEntry> all;
    return all;
}

// Zeroed by main before each test; a test passes when it ends at zero.
int g_failures_in_test = 0;

// Thrown only by abort_test and caught only in main, so the test stops but the run goes on.
struct Aborted {};

// Wraps the argument in double quotes and puts a backslash before each embedded quote, so the
// child's CommandLineToArgvW gives it back as one argument: say "hi" becomes "say \"hi\"".
std::wstring quote(const std::wstring& arg) {
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

std::wstring own_path() {
    std::wstring path(4096, L'\0');
    // A 4096-unit buffer cut to the length GetModuleFileNameW reports.
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Ends the thread's message loop when the window is destroyed, so the window child returns 0
    // once its window closes.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

// Returns true only so the macros can call it in a static initialiser.
bool add_test(const char* name, TestFn fn) {
    tests().push_back({name, fn});
    return true;
}

bool add_child(const char* name, ChildFn fn) {
    children().push_back({name, fn});
    return true;
}

// Records a failure without stopping the test; the flush puts the report out before any output
// that follows.
void fail(const char* file, int line, const std::string& what) {
    ++g_failures_in_test;
    std::printf("    %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

void abort_test() { throw Aborted{}; }

Child::Child(const char* name, const std::vector<std::wstring>& args) {
    std::wstring command = quote(own_path()) + L" --child ";
    // The name is widened byte by byte, so child names are taken as ASCII.
    for (const char* c = name; *c != '\0'; ++c) command += static_cast<wchar_t>(*c);
    for (const auto& arg : args) command += L" " + quote(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The child inherits no handles and shares this console.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &m_info)) {
        // On failure the information is zeroed, so started() reports false and the destructor does
        // nothing.
        m_info = {};
    }
}

Child::~Child() {
    if (m_info.hProcess == nullptr) return;
    // A child still running is killed with exit code 99 and given up to five seconds to end before
    // its handles are closed.
    if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_info.hProcess, 99);
        WaitForSingleObject(m_info.hProcess, 5000);
    }
    CloseHandle(m_info.hThread);
    CloseHandle(m_info.hProcess);
}

DWORD Child::wait(DWORD ms) {
    // A timeout or a failed wait both give STILL_ACTIVE.
    if (WaitForSingleObject(m_info.hProcess, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

HWND find_window(DWORD pid, const std::wstring& title, DWORD ms) {
    // Checks every top-level window with that title and returns the first owned by `pid`, polling
    // every 20 ms until `ms` passes; with ms 0 it looks exactly once.
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        HWND window = nullptr;
        while ((window = FindWindowExW(nullptr, window, nullptr, title.c_str())) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == pid) return window;
        }
        if (GetTickCount64() >= until) return nullptr;
        Sleep(20);
    }
}

HWND make_window(const std::wstring& title) {
    // The class is registered once per process; a failed registration is remembered, so every
    // later call returns null.
    static const ATOM klass = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"HarnwickTestWindow";
        return RegisterClassW(&wc);
    }();
    if (klass == 0) return nullptr;
    HWND window = CreateWindowExW(0, L"HarnwickTestWindow", title.c_str(),
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

void pump(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    // A do-while, so queued messages are handled once even when ms is 0.
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    } while (GetTickCount64() < until);
}

std::wstring own_exe_name() {
    const std::wstring path = own_path();
    const auto cut = path.find_last_of(L"\\/");
    // Cuts after the last backslash or slash; with neither, the whole path is the name.
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace harness

int main() {
    // The wide command line keeps non-ASCII child arguments intact.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);

    // A child run needs the flag and a name; arguments from the fourth on go to the child, and a
    // name with no registered child exits with 98.
    if (args.size() >= 3 && args[1] == L"--child") {
        for (const auto& child : harness::children()) {
            std::wstring name;
            for (const char* c = child.name; *c != '\0'; ++c) name += static_cast<wchar_t>(*c);
            if (name == args[2]) {
                return child.fn(std::vector<std::wstring>(args.begin() + 3, args.end()));
            }
        }
        return 98;
    }

    int passed = 0;
    std::vector<const char*> failed;
    for (const auto& test : harness::tests()) {
        // With one argument, only the test of that name runs; otherwise all run in registration
        // order.
        if (args.size() >= 2 && std::wstring(test.name, test.name + std::strlen(test.name)) != args[1]) {
            continue;
        }
        harness::g_failures_in_test = 0;
        std::printf("[ RUN  ] %s\n", test.name);
        std::fflush(stdout);
        try {
            test.fn();
        } catch (const harness::Aborted&) {
        } catch (const std::exception& e) {
            // Any other exception is counted as a failure of this test, and the run goes on.
            harness::fail(__FILE__, __LINE__, std::string("exception: ") + e.what());
        }
        if (harness::g_failures_in_test == 0) {
            ++passed;
            std::printf("[  OK  ] %s\n", test.name);
        } else {
            failed.push_back(test.name);
            std::printf("[ FAIL ] %s\n", test.name);
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %zu failed\n", passed, failed.size());
    for (const char* name : failed) std::printf("FAILED: %s\n", name);
    // A run where nothing ran fails too, so a misspelt test name does not pass.
    if (passed == 0 && failed.empty()) {
        std::printf("no test ran\n");
        return 1;
    }
    return failed.empty() ? 0 : 1;
}

// A second process with one window titled args[0]: it brings the window to the
// front and runs until the window is closed (exit 0) or a minute passes (exit 3).
HARNESS_CHILD(window) {
    if (args.empty()) return 2;
    HWND window = harness::make_window(args[0]);
    if (window == nullptr) return 4;
    SetForegroundWindow(window);
    // A thread timer with no window posts WM_TIMER to this queue after 60 seconds, which ends the
    // child with 3.
    SetTimer(nullptr, 0, 60000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) return 3;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
