#pragma once
// The one handler the shell calls for every command a page sends: it finds
// the command by name, reads its arguments, runs its body and replies once.

#include <span>
#include <string_view>

#include "app/command_call.h"
#include "app/commands/command_args.h"
#include "app/shell.h"

namespace harnwick {

// The 23 commands: each name with its arguments in reading order and its body.
std::span<const CommandEntry> command_table();

// Handles one call from a page. A name that is none of the commands (compared
// byte for byte) is not handled: false, and `reply` is not called. Otherwise
// `reply` is called exactly once, unless an allowed quit or an installed
// update ends the process first. Runs on the shell's main thread; start-up
// installs it bound to the application handle.
bool invoke_handler(App app, std::string_view name, std::string_view args_json,
                    const CommandReplyFn& reply);

}  // namespace harnwick
