#include "app/base/thread_name.h"

#include <windows.h>

#include <algorithm>
#include <string>

// A thread's description, which debuggers and crash reports show, is in
// kernel32 from Windows 10 version 1607; mingw-w64's headers do not declare it.
extern "C" __declspec(dllimport) HRESULT WINAPI
    SetThreadDescription(HANDLE thread, PCWSTR description);

namespace harnwick {

void set_current_thread_name(std::string_view name) {
    // Cut where every system cuts it, so a thread reads alike everywhere; the
    // core's names are ASCII, one UTF-16 unit a byte.
    const std::string_view kept = name.substr(0, std::min(name.size(), k_thread_name_limit));
    std::wstring text;
    for (const char c : kept) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    (void)SetThreadDescription(GetCurrentThread(), text.c_str());
}

}  // namespace harnwick
