#pragma once
// The commands behind the nudge banner's and the block overlay's buttons, the
// first-run guide's banners, the wrap-up view, and the main page's own window:
// its size, hiding it, and quitting the program.

#include "app/commands/command_result.h"
#include "app/engine/surface_action.h"

namespace harnwick {

// The user answered a drift nudge: the drift is forgotten, and a drift banner
// still up comes down (a break or guide banner stays). The state lock is held.
SurfaceActions clear_drift_nudge(AppState& state);

// "Back to my task": the window the user drifted to is minimized.
CommandResult nudge_back(CommandContext context);
// "This is for my task": the app or site is stored as on task for this task
// and joins the similar-task memory, so it is not nudged for again.
CommandResult nudge_for_task(CommandContext context);
// "Back to my task" on the block overlay: the blocked window goes down, the
// overlay too, and the main window comes forward.
CommandResult block_back(CommandContext context);
// The guide's banners: "nudge" moves on to "break", "break" ends the guide.
CommandResult guide_advance(CommandContext context);
CommandResult dismiss_wrap(CommandContext context);
// The main page's window, in logical pixels: width 240..900, height 60..900.
CommandResult resize_main(CommandContext context, double width, double height);
CommandResult hide_main(CommandContext context);
// Through the quit guard: refused while a locked session is before its end.
CommandResult quit_app(CommandContext context);

}  // namespace harnwick
