#include "win32_test_support.h"

#include <shellapi.h>

namespace harnwick::test {
namespace {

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
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path;
}

std::wstring widen_ascii(const char* text) {
    std::wstring out;
    for (const char* c = text; *c != '\0'; ++c) out += static_cast<wchar_t>(*c);
    return out;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

// One window titled args[0]: it brings the window to the front and runs until
// the window is closed (exit 0) or a minute passes (exit 3).
int window_child(const std::vector<std::wstring>& args) {
    if (args.empty()) return 2;
    HWND window = make_window(args[0]);
    if (window == nullptr) return 4;
    SetForegroundWindow(window);
    SetTimer(nullptr, 0, 60000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) return 3;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

struct ChildPart {
    const char* name;
    int (*run)(const std::vector<std::wstring>& args);
};
const ChildPart k_child_parts[] = {{"window", &window_child}};

}  // namespace

Child::Child(const char* name, const std::vector<std::wstring>& args) {
    std::wstring command = quote(own_path()) + L" --child " + widen_ascii(name);
    for (const auto& arg : args) command += L" " + quote(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &m_info)) {
        m_info = {};
    }
}

Child::~Child() {
    if (m_info.hProcess == nullptr) return;
    if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_info.hProcess, 99);
        WaitForSingleObject(m_info.hProcess, 5000);
    }
    CloseHandle(m_info.hThread);
    CloseHandle(m_info.hProcess);
}

DWORD Child::wait(DWORD ms) {
    if (WaitForSingleObject(m_info.hProcess, patient_ms(ms)) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

std::optional<int> run_child() {
    // The wide command line keeps non-ASCII child arguments intact.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    if (args.size() < 3 || args[1] != L"--child") return std::nullopt;
    for (const ChildPart& part : k_child_parts) {
        if (widen_ascii(part.name) == args[2]) {
            return part.run(std::vector<std::wstring>(args.begin() + 3, args.end()));
        }
    }
    return 98;
}

HWND find_window(DWORD pid, const std::wstring& title, DWORD ms) {
    const ULONGLONG until = GetTickCount64() + patient_ms(ms);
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
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace harnwick::test
