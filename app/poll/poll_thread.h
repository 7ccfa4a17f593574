#pragma once
// The poll thread: set up once, then one round every 3 seconds for the life
// of the process.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/poll/poll_loop.h"
#include "app/shell.h"

namespace harnwick {

inline constexpr std::string_view k_poll_thread_name = "harnwick-poll";

// The round loop's steps for this application: the platform's thread set-up,
// the surfaces job posted to the main thread, and the tick.
PollLoopHooks poll_loop_hooks(App app);

// The endless round loop.
[[noreturn]] void poll_loop(App app);

// The entry of the thread "harnwick-poll": names the thread, then runs the
// round loop; never returns.
//
// Lifetime: start-up runs this on a detached thread that is never joined, and
// `app` holds the shell and the platform by reference. Both must outlive every
// thread: start-up creates them once and never destroys them before the
// process ends (the bridge thread relies on the same, see app/bridge/bridge.h).
[[noreturn]] void poll_thread_main(App app);

// Starts the detached thread "harnwick-poll" running `body` with `app`
// (poll_thread_main in the program; a test of start-up hands in its own).
// The error is the start's fatal message.
std::expected<void, std::string> spawn_poll_thread(
    App app, std::function<void(App)> body = poll_thread_main);

}  // namespace harnwick
