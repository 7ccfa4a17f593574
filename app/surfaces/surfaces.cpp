/*
 * Puts the two surfaces on screen: it lists the monitors, makes the extra per-monitor windows, and
 * places, shows and hides each surface's windows. show_surface and hide_surface record what they
 * show in the process's surface store before touching any window. sync_surfaces makes sure a
 * window exists for each usable monitor, up to eight, then compares the new rectangles with the
 * stored ones and re-places the windows only when they changed. Window i of a surface always takes
 * rectangle i.
 */
#include "app/surfaces/surfaces.h"

#include <algorithm>
#include <limits>

#include "app/base/log.h"

namespace harnwick {

namespace {

std::string_view show_event(Surface surface) {
    return surface == Surface::nudge ? "nudge:show" : "block:show";
}

std::string_view hide_event(Surface surface) {
    return surface == Surface::nudge ? "nudge:hide" : "block:hide";
}

// The OS placement takes signed sizes, so a zero size, or one above INT32_MAX such as 3000000000,
// goes through the shell's separate move and resize instead.
bool fits_i32(std::uint32_t v) {
    return v > 0 && v <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
}

// A failing visibility query counts as hidden.
bool visible(Shell& shell, std::string_view label) {
    return shell.is_window_visible(label).value_or(false);
}

}  // namespace

// Monitors with a zero side are dropped; the primary monitor is added, unchecked, only when
// nothing else is left.
std::vector<MonitorRect> list_monitors(App app) {
    std::vector<MonitorRect> out;
    if (auto monitors = app.shell.available_monitors()) {
        for (const MonitorRect& m : *monitors) {
            if (m.width > 0 && m.height > 0) out.push_back(m);
        }
    }
    if (out.empty()) {
        // Some desktops report no monitor list at all; the primary one is
        // still worth covering, whatever size it claims.
        if (auto primary = app.shell.primary_monitor(); primary && *primary) {
            out.push_back(**primary);
        }
    }
    return out;
}

void place_surface_window(App app, std::string_view label, const SurfaceRect& rect) {
    // When there is no native handle, a size does not fit, or the OS call fails, the shell moves
    // and then resizes the window in two calls.
    if (auto handle = app.shell.native_handle(label);
        handle && fits_i32(rect.width) && fits_i32(rect.height)) {
        // Through the OS the move and the size are one step that neither
        // activates the window nor changes its stacking.
        if (app.platform.place_window(*handle, rect.x, rect.y,
                                      static_cast<std::int32_t>(rect.width),
                                      static_cast<std::int32_t>(rect.height))) {
            return;
        }
    }
    (void)app.shell.set_window_position(label, rect.x, rect.y);
    (void)app.shell.set_window_size(label, rect.width, rect.height);
}

void show_surface(App app, Surface surface, const std::vector<SurfaceRect>& rects,
                  const std::string& payload_json, std::optional<int> focus) {
    // The store is updated first, so a later refresh compares monitor changes against these
    // rectangles and can fill newly used windows with this payload.
    surface_store(app.shell)->replace(surface, rects, payload_json);
    // Windows beyond the rectangles are hidden: with two rectangles and three windows, "nudge-3"
    // (i = 2) is hidden.
    for (int i = 0; i < k_surface_windows; ++i) {
        const std::string label = surface_label(surface, i);
        if (!app.shell.window_exists(label)) continue;
        if (static_cast<std::size_t>(i) < rects.size()) {
            place_surface_window(app, label, rects[static_cast<std::size_t>(i)]);
            (void)app.shell.emit_to(label, show_event(surface), payload_json);
            (void)app.shell.show_window(label);
            // An empty focus never equals i, so a nudge never takes the keyboard.
            if (focus == i) (void)app.shell.focus_window(label);
        } else {
            (void)app.shell.hide_window(label);
        }
    }
}

void hide_surface(App app, Surface surface) {
    surface_store(app.shell)->clear(surface);
    for (int i = 0; i < k_surface_windows; ++i) {
        const std::string label = surface_label(surface, i);
        // Sent to every label, made or not, so a window made in between
        // never keeps showing an old banner.
        (void)app.shell.emit_to(label, hide_event(surface), "null");
        if (app.shell.window_exists(label)) (void)app.shell.hide_window(label);
    }
}

ShellResult<void> create_surface_window(App app, const std::string& label, std::string_view page,
                                        double width, double height, bool focusable) {
    // An existing window counts as made, so repeated syncs create nothing new.
    if (app.shell.window_exists(label)) return {};
    WindowConfig config;
    config.label = label;
    config.page = std::string(page);
    config.title = "Harnwick";
    config.width = width;
    config.height = height;
    config.visible = false;
    config.focus = false;
    config.focusable = focusable;
    config.resizable = false;
    config.decorations = false;
    config.transparent = true;
    config.always_on_top = true;
    config.skip_taskbar = true;
    config.shadow = false;
    return app.shell.create_window(config);
}

ShellResult<void> ensure_surface_windows(App app, std::size_t count) {
    // The windows at index 0 are not made here. A count above eight is capped: ten monitors make
    // the windows for indexes 1 to 7.
    if (count < 2) return {};
    const int last = static_cast<int>(std::min<std::size_t>(count, k_surface_windows));
    for (int i = 1; i < last; ++i) {
        // The first failure ends the loop and is returned; windows made before it stay.
        if (auto made = create_surface_window(app, surface_label(Surface::nudge, i), "nudge.html",
                                              560, 64, false);
            !made) {
            return made;
        }
        if (auto made = create_surface_window(app, surface_label(Surface::block, i), "block.html",
                                              800, 600, true);
            !made) {
            return made;
        }
    }
    return {};
}

void refresh_surface_rects(App app, Surface surface, const std::vector<SurfaceRect>& rects) {
    bool up = false;
    // A surface is up when any of its windows exists and is visible. A surface that is down has
    // its stored rectangles forgotten and is not re-placed.
    for (int i = 0; i < k_surface_windows && !up; ++i) {
        const std::string label = surface_label(surface, i);
        up = app.shell.window_exists(label) && visible(app.shell, label);
    }
    const SurfaceRefresh refresh = surface_store(app.shell)->refresh(surface, rects, up);
    if (!refresh.place) return;
    for (int i = 0; i < k_surface_windows; ++i) {
        const std::string label = surface_label(surface, i);
        if (!app.shell.window_exists(label)) continue;
        // Visibility is read before placing: a window that was already visible is only moved,
        // while a window newly in use gets the last payload and is then shown.
        const bool was_visible = visible(app.shell, label);
        if (static_cast<std::size_t>(i) < rects.size()) {
            place_surface_window(app, label, rects[static_cast<std::size_t>(i)]);
            if (was_visible) continue;
            // A window that comes into use for a new monitor shows what the
            // others show.
            if (refresh.payload)
                (void)app.shell.emit_to(label, show_event(surface), *refresh.payload);
            (void)app.shell.show_window(label);
        } else if (was_visible) {
            (void)app.shell.hide_window(label);
        }
    }
}

void sync_surfaces(App app) {
    const std::vector<MonitorRect> monitors = list_monitors(app);
    // When the windows cannot be made, neither surface is refreshed this round.
    if (auto made = ensure_surface_windows(app, monitors.size()); !made) {
        log_line("overlays", made.error().message);
        return;
    }
    refresh_surface_rects(app, Surface::nudge,
                          banner_rects(monitors, k_banner_width, k_banner_height));
    refresh_surface_rects(app, Surface::block, overlay_rects(monitors));
}

}  // namespace harnwick
