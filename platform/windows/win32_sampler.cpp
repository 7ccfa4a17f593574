#include "platform/windows/win32_sampler.h"

#include <algorithm>
#include <vector>

#include "app/base/ascii_text.h"
#include "platform/windows/win32_text.h"

namespace harnwick {

std::optional<ForegroundSample> sample_foreground() {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return std::nullopt;
    return sample_window(window);
}

ForegroundSample sample_window(HWND window) {
    ForegroundSample sample;
    sample.window = static_cast<NativeWindow>(reinterpret_cast<std::uintptr_t>(window));

    const int length = GetWindowTextLengthW(window);
    const int units = std::clamp(length, 0, k_title_units);
    std::vector<wchar_t> title(static_cast<std::size_t>(units) + 1, L'\0');
    const int copied = GetWindowTextW(window, title.data(), units + 1);
    const int kept = std::clamp(copied, 0, units);
    sample.title = wide_to_utf8(std::wstring_view(title.data(), static_cast<std::size_t>(kept)));

    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    sample.pid = pid;
    sample.exe = executable_name(pid);
    return sample;
}

std::string executable_name(DWORD pid) {
    if (pid == 0) return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr || process == INVALID_HANDLE_VALUE) return {};
    std::vector<wchar_t> path(k_exe_path_units, L'\0');
    DWORD size = k_exe_path_units;
    const BOOL queried = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    CloseHandle(process);  // whatever the query gave; a failed close changes nothing here
    if (!queried) return {};
    const std::string utf8 =
        wide_to_utf8(std::wstring_view(path.data(), std::min<std::size_t>(size, path.size())));
    return lowercase_ascii(rfind_path_separator(utf8, '\\', '/'));
}

std::uint32_t idle_seconds() {
    LASTINPUTINFO info{};
    info.cbSize = sizeof info;
    if (!GetLastInputInfo(&info)) return 0;
    return idle_seconds_between(GetTickCount(), info.dwTime);
}

}  // namespace harnwick
