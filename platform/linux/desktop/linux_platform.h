#pragma once
// The Platform of the Linux build, on an X11 session: the sampler and the
// window operations over X11 and EWMH, the media check over MPRIS on the
// session bus, random bytes from getrandom and the XDG data folder.
//
// Threads. The poll thread samples while the main thread runs GTK and the
// publishing tails (minimize, close, rectangles, placing), and a test may call
// from any thread. So nothing here touches GDK or its Display: the sampler and
// the window operations each hold an X connection of their own, each behind its
// own lock (the sampler's is opened on the poll thread by init_poll_thread), and
// X errors are caught on those connections alone. The media check keeps its
// own bus connection and main context on a thread of its own, and never runs
// GLib's default main context, which belongs to GTK. Where the display and the
// bus are comes from the environment once (LinuxDesktop::from_environment, on
// the thread that makes the platform), never from the poll thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/platform.h"

namespace harnwick {

class X11Sampler;
class X11WindowOps;
class MprisMedia;

// Where the platform finds the desktop.
struct LinuxDesktop {
    std::string display;                     // as for XOpenDisplay; empty means $DISPLAY
    std::optional<std::string> bus_address;  // the session bus; none when there is none

    // $DISPLAY and the session bus of this process's environment.
    static LinuxDesktop from_environment();
};

// The data folder, which the shell names: `$XDG_DATA_HOME/identifier` when
// that variable holds an absolute path, else `$HOME/.local/share/identifier`,
// else the same under the account's home folder; a failure when no home can
// be found.
std::expected<std::filesystem::path, PlatformError> xdg_data_folder(const std::string& identifier);

class LinuxPlatform final : public Platform {
public:
    explicit LinuxPlatform(LinuxDesktop desktop);
    ~LinuxPlatform() override;

    // Opens the sampler's X connection on the poll thread.
    void init_poll_thread() override;

    std::optional<ForegroundSample> sample_foreground() override;
    std::uint32_t idle_seconds() override;
    std::expected<bool, PlatformError> media_playing() override;
    std::uint32_t current_process_id() override;

    std::expected<void, PlatformError> minimize_window(NativeWindow window) override;
    std::expected<void, PlatformError> close_window(NativeWindow window) override;
    std::expected<WindowRect, PlatformError> window_rect(NativeWindow window) override;
    std::expected<void, PlatformError> place_window(NativeWindow window, std::int32_t x,
                                                    std::int32_t y, std::int32_t width,
                                                    std::int32_t height) override;

    std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out) override;

private:
    std::unique_ptr<X11Sampler> m_sampler;
    std::unique_ptr<X11WindowOps> m_window_ops;
    std::unique_ptr<MprisMedia> m_media;
};

}  // namespace harnwick
