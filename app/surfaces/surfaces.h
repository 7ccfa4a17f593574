#pragma once
// The nudge banner and the block overlay on every monitor: one window per
// monitor and surface, placed, filled by an event, shown and hidden; kept in
// step with the monitor layout; and the close request of any window.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"
#include "app/surfaces/surface_store.h"

namespace harnwick {

// The shell's monitors that have an area, in its order; the primary monitor
// alone when none has; empty when there is not even that.
std::vector<MonitorRect> list_monitors(App app);

// Fills and shows the surface's windows, one per rectangle, with the surface's
// show event, and hides the rest; `focus` names the window that takes the
// keyboard focus.
void show_surface(App app, Surface surface, const std::vector<SurfaceRect>& rects,
                  const std::string& payload_json, std::optional<int> focus);

// Tells every window label of the surface to clear and hides the windows.
void hide_surface(App app, Surface surface);

// Moves and sizes a window onto `rect`, through the OS when it can.
void place_surface_window(App app, std::string_view label, const SurfaceRect& rect);

// The main-thread job of every fourth poll round: windows for new monitors,
// then the two surfaces re-placed on the current layout.
void sync_surfaces(App app);

// Makes the nudge and block windows of the second to eighth monitor.
ShellResult<void> ensure_surface_windows(App app, std::size_t count);

// Makes one run-time surface window unless a window with that label exists.
ShellResult<void> create_surface_window(App app, const std::string& label, std::string_view page,
                                        double width, double height, bool focusable);

// Re-places a surface that is up on new rectangles and fills windows that
// come into use; forgets the rectangles of a surface that is down.
void refresh_surface_rects(App app, Surface surface, const std::vector<SurfaceRect>& rects);

// The application's window-event handler: a close request only hides the
// window, and closing a nudge or block window lets the poll tick show that
// surface again.
void on_window_event(App app, std::string_view label, WindowEvent& event);

}  // namespace harnwick
