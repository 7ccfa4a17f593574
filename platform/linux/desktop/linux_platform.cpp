#include "platform/linux/desktop/linux_platform.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/linux/desktop/linux_random.h"
#include "platform/linux/desktop/mpris_media.h"
#include "platform/linux/desktop/x11_sampler.h"
#include "platform/linux/desktop/x11_window_ops.h"

namespace harnwick {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> account_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

LinuxDesktop LinuxDesktop::from_environment() {
    LinuxDesktop desktop;
    if (const char* display = std::getenv("DISPLAY")) desktop.display = display;
    desktop.bus_address = session_bus_address();
    return desktop;
}

std::expected<std::filesystem::path, PlatformError> xdg_data_folder(const std::string& identifier) {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home / identifier;
    auto home = absolute_env("HOME");
    if (!home) home = account_home();
    if (!home) return std::unexpected(PlatformError{"no home folder for the data folder"});
    return *home / ".local" / "share" / identifier;
}

LinuxPlatform::LinuxPlatform(LinuxDesktop desktop)
    : m_sampler(std::make_unique<X11Sampler>(desktop.display)),
      m_window_ops(std::make_unique<X11WindowOps>(desktop.display)),
      m_media(std::make_unique<MprisMedia>(std::move(desktop.bus_address))) {}

LinuxPlatform::~LinuxPlatform() = default;

void LinuxPlatform::init_poll_thread() {
    // A server not reachable yet is not fatal: every sample tries again.
    (void)m_sampler->connect();
}

std::optional<ForegroundSample> LinuxPlatform::sample_foreground() {
    return m_sampler->sample_foreground();
}

std::uint32_t LinuxPlatform::idle_seconds() { return m_sampler->idle_seconds(); }

std::expected<bool, PlatformError> LinuxPlatform::media_playing() {
    return m_media->media_playing();
}

std::uint32_t LinuxPlatform::current_process_id() { return static_cast<std::uint32_t>(getpid()); }

std::expected<void, PlatformError> LinuxPlatform::minimize_window(NativeWindow window) {
    return m_window_ops->minimize_window(window);
}

std::expected<void, PlatformError> LinuxPlatform::close_window(NativeWindow window) {
    return m_window_ops->close_window(window);
}

std::expected<WindowRect, PlatformError> LinuxPlatform::window_rect(NativeWindow window) {
    return m_window_ops->window_rect(window);
}

std::expected<void, PlatformError> LinuxPlatform::place_window(NativeWindow window, std::int32_t x,
                                                               std::int32_t y, std::int32_t width,
                                                               std::int32_t height) {
    // The program's own windows are GTK's, which keeps its own record of where
    // they are and applies it again when it maps them: a move made under it
    // through another connection is undone, and a hidden window placed that
    // way is left to the window manager's own placement when shown. The
    // surfaces then place them through the shell, which tells GTK.
    if (m_window_ops->window_pid(window) == current_process_id())
        return std::unexpected(PlatformError{"place: the shell places the program's own windows"});
    return m_window_ops->place_window(window, x, y, width, height);
}

std::expected<void, PlatformError> LinuxPlatform::random_bytes(std::span<std::uint8_t> out) {
    return harnwick::random_bytes(out);
}

}  // namespace harnwick
