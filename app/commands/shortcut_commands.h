#pragma once
// The global shortcut: what a press does, how the registered combination is
// swapped for another, and the command that lets the user pick one. The shell
// holds the registration; the settings hold the text the user chose.

#include <expected>
#include <string>
#include <string_view>

#include "app/commands/command_result.h"
#include "app/shell.h"
#include "app/shortcut.h"

namespace harnwick {

// The handler start-up installs with the shell's global-shortcut service,
// called on the main thread for every press and release. A press brings the
// main window forward and tells the main page to open its task box; a release
// does nothing. Which combination fired does not matter: there is at most one.
void on_shortcut(App app, const Shortcut& shortcut, ShortcutState state);

// Sends "shortcut" (payload null) to the main window.
ShellResult<void> emit_shortcut_event(App app);

// A shortcut the user may have: one the syntax knows, with a modifier, so it
// does not get in the way of typing. The errors are the texts the user sees.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

// Swaps the combination believed registered (`old_text`, possibly empty) for
// `new_text` (empty: none). An unchanged combination the service still holds
// is left alone; a new one that cannot be registered puts the old one back,
// is logged and gives the already-used text. Runs on the main thread, without
// the state lock.
std::expected<void, std::string> register_shortcut(App app, std::string_view old_text,
                                                   std::string_view new_text);

// set_shortcut: the trimmed text, registered and stored; the reply is that text.
CommandResult set_shortcut(CommandContext context, std::string shortcut);

}  // namespace harnwick
