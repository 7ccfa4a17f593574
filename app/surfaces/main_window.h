#pragma once
// The main window's small operations that several paths share: bringing it
// forward, answering a second start, the guard against quitting a locked
// session, the lock texts and the restart after an update.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"

namespace harnwick {

inline constexpr std::string_view k_main_label = "main";

// Shows the main window, restores it and gives it the keyboard focus; a
// missing window or a failing step changes nothing else.
void show_main_window(App app);

// A second start of the program only brings the main window forward; its
// arguments and folder are ignored.
void on_second_instance(App app, const std::vector<std::string>& args, const std::string& cwd);

// The event target of "toast" and "shortcut": the windows labelled "main".
std::string_view main_window_target();

// "{prefix} {clock}.", the clock being the local 12-hour time of `ends_at`.
std::string locked_until_message(std::int64_t ends_at, std::string_view prefix);

// Ends the process with status 0, unless a locked session is still before its
// end: then the main window comes forward with a "toast" and the lock text is
// the error.
std::expected<void, std::string> quit_guard(App app);

// Starts the program again with the same arguments; a real shell does not
// return.
void restart_app(App app);

}  // namespace harnwick
