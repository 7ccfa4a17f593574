#include "app/surfaces/main_window.h"

#include <fmt/format.h>

#include "app/base/clock.h"

namespace harnwick {

void show_main_window(App app) {
    if (!app.shell.window_exists(k_main_label)) return;
    // Each step is worth trying on its own: a window that cannot be restored
    // may still be shown and focused.
    (void)app.shell.show_window(k_main_label);
    (void)app.shell.unminimize_window(k_main_label);
    (void)app.shell.focus_window(k_main_label);
}

void on_second_instance(App app, const std::vector<std::string>& /*args*/,
                        const std::string& /*cwd*/) {
    show_main_window(app);
}

std::string_view main_window_target() { return k_main_label; }

std::string locked_until_message(std::int64_t ends_at, std::string_view prefix) {
    return fmt::format("{} {}.", prefix, clock_12h(ends_at));
}

void restart_app(App app) { app.shell.restart(); }

}  // namespace harnwick
