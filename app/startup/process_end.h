#pragma once
// The two ways start-up ends the process by itself: a fatal stop, for a start
// that cannot go on (the message on the standard error stream, then an
// abnormal end at once, with no clean-up and no retry), and the end after the
// event loop has been left. Tests put a hook of their own in place of the
// fatal stop to read its message without dying.

#include <string_view>

namespace harnwick {

// Receives a fatal stop's message. It must not return (a test's hook throws);
// one that does is followed by the abnormal end all the same.
using FatalStopHook = void (*)(std::string_view message);

// Writes the message and a line break to standard error and aborts; or hands
// the message to the hook in force.
[[noreturn]] void fatal_stop(std::string_view message);

// Puts `hook` in force (null: the real stop again); returns the one before.
FatalStopHook set_fatal_stop_hook(FatalStopHook hook);

// Ends the process with `code`, the standard streams flushed, without running
// any destructor: the detached bridge, poll and updates threads go on using
// the shell and the platform until the very end, so neither may be destroyed.
[[noreturn]] void end_process(int code);

}  // namespace harnwick
