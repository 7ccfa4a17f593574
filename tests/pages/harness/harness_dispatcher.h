#pragma once
// The one place where the page harness gets the program's command
// dispatcher: whatever this returns answers every call a page makes.

#include "app/command_call.h"
#include "app/shell.h"

namespace harnwick::harness {

// The dispatcher for the harness's application, built once at start after
// the state has been handed to the shell.
CommandDispatcher make_harness_dispatcher(App app);

}  // namespace harnwick::harness
