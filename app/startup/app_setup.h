#pragma once
// The setup step: the shell calls it once, on its main thread, when the event
// loop is ready and the windows "main", "nudge" and "block" exist. In a fixed
// order it opens the store, loads what the running program keeps in memory,
// hands the one AppState to the shell, builds the tray and the surface
// windows of further monitors, starts the bridge, poll and updates threads,
// registers the user's shortcut and, on a start at login, tucks the main
// window away into the tray.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge/bridge.h"
#include "app/poll/poll_thread.h"
#include "app/shell.h"
#include "app/updates/updates_loop.h"

namespace harnwick {

inline constexpr std::string_view k_autostart_arg = "--autostart";

// What the three threads run and where the bridge listens. The program uses
// the defaults; start-up's tests hand in bodies and loopback ports of their
// own, so that a setup under test leaves nothing running behind it. The
// threads themselves are always really started, under their names.
struct SetupThreads {
    std::vector<std::uint16_t> bridge_ports{k_bridge_ports.begin(), k_bridge_ports.end()};
    BridgeThreadBody bridge_body = bridge_thread_main;
    std::function<void(App)> poll_body = poll_thread_main;
    UpdatesHooks updates = program_updates_hooks();
};

// Whether the process was started by the login entry: one of its arguments,
// the program's own path included, is "--autostart", byte for byte.
bool started_at_login(std::span<const std::string> args);

// Runs the setup on `app`; `args` are the process's arguments, the program's
// path first. An error is a failure that ends the start (start-up makes the
// fatal stop of it). A built-in resource that does not read and a bridge or
// poll thread that cannot be made stop the process in here. Busy bridge
// ports, a taken shortcut and unreadable history, settings or schedule day
// only leave a line on the standard error stream.
std::expected<void, std::string> app_setup(App app, std::span<const std::string> args,
                                           const SetupThreads& threads = {});

}  // namespace harnwick
