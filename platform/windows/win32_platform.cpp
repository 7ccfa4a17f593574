#include "platform/windows/win32_platform.h"

#include <cstdio>
#include <utility>

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/windows/media_session.h"
#include "platform/windows/win32_random.h"
#include "platform/windows/win32_sampler.h"
#include "platform/windows/win32_text.h"
#include "platform/windows/win32_window_ops.h"

namespace harnwick {

std::expected<std::filesystem::path, PlatformError> roaming_data_folder(
    const std::string& identifier) {
    PWSTR found = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &found);
    if (FAILED(hr) || found == nullptr) {
        CoTaskMemFree(found);
        char text[80];
        std::snprintf(text, sizeof text, "no roaming application-data folder (0x%08lx)",
                      static_cast<unsigned long>(hr));
        return std::unexpected(PlatformError{text});
    }
    std::filesystem::path folder(found);
    CoTaskMemFree(found);
    return folder / utf8_to_wide(identifier);
}

void Win32Platform::init_poll_thread() {
    // A failure here is not fatal: the media check then joins the MTA itself.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

std::optional<ForegroundSample> Win32Platform::sample_foreground() {
    return harnwick::sample_foreground();
}

std::uint32_t Win32Platform::idle_seconds() { return harnwick::idle_seconds(); }

std::expected<bool, PlatformError> Win32Platform::media_playing() {
    return harnwick::media_playing();
}

std::uint32_t Win32Platform::current_process_id() { return GetCurrentProcessId(); }

std::expected<void, PlatformError> Win32Platform::minimize_window(NativeWindow window) {
    return harnwick::minimize_window(to_hwnd(window));
}

std::expected<void, PlatformError> Win32Platform::close_window(NativeWindow window) {
    return harnwick::close_window(to_hwnd(window));
}

std::expected<WindowRect, PlatformError> Win32Platform::window_rect(NativeWindow window) {
    return harnwick::window_rect(to_hwnd(window));
}

std::expected<void, PlatformError> Win32Platform::place_window(NativeWindow window, std::int32_t x,
                                                               std::int32_t y, std::int32_t width,
                                                               std::int32_t height) {
    return harnwick::place_window(to_hwnd(window), x, y, width, height);
}

std::expected<void, PlatformError> Win32Platform::random_bytes(std::span<std::uint8_t> out) {
    return harnwick::random_bytes(out);
}

}  // namespace harnwick
