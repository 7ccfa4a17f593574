#include "app/commands/shortcut_commands.h"

#include <fmt/format.h>

#include "app/base/log.h"
#include "app/base/unicode_text.h"
#include "app/store/store_settings.h"
#include "app/surfaces/main_window.h"
#include "app/surfaces/publish.h"

namespace harnwick {

void on_shortcut(App app, const Shortcut& /*shortcut*/, ShortcutState state) {
    if (state == ShortcutState::released) return;
    show_main_window(app);
    // A page that does not hear it still has the window in front.
    (void)emit_shortcut_event(app);
}

ShellResult<void> emit_shortcut_event(App app) {
    return app.shell.emit_to(main_window_target(), "shortcut", "null");
}

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
    auto parsed = parse_shortcut_text(text);
    if (!parsed) {
        return std::unexpected(fmt::format("\"{}\" isn't a shortcut Harnwick understands.", text));
    }
    if (parsed->modifiers == 0) {
        return std::unexpected(std::string(
            "Add Ctrl, Alt, Shift or Win so the shortcut doesn't get in the way of typing."));
    }
    return std::move(*parsed);
}

std::expected<void, std::string> register_shortcut(App app, std::string_view old_text,
                                                   std::string_view new_text) {
    std::optional<Shortcut> wanted;
    if (!new_text.empty()) {
        auto parsed = parse_shortcut(new_text);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        wanted = std::move(*parsed);
    }
    // An old text that does not parse (the empty one never does) was never
    // registered, so there is nothing to take down or to put back.
    std::optional<Shortcut> old;
    if (auto parsed = parse_shortcut(old_text)) old = std::move(*parsed);

    if (!wanted) {
        if (old) (void)app.shell.unregister_global_shortcut(*old);
        return {};
    }
    if (old) {
        if (*old == *wanted && app.shell.is_global_shortcut_registered(*old)) return {};
        // Whatever the old one's state, the new one is tried next.
        (void)app.shell.unregister_global_shortcut(*old);
    }
    auto registered = app.shell.register_global_shortcut(*wanted);
    if (registered) return {};
    if (old) (void)app.shell.register_global_shortcut(*old);
    log_line(fmt::format("register shortcut {}", new_text), registered.error().message);
    return std::unexpected(
        fmt::format("{} is already used by another app. Try a different combination.", new_text));
}

CommandResult set_shortcut(CommandContext context, std::string shortcut) {
    const std::string wanted(trim_white_space(shortcut));
    std::string old;
    {
        const LockedState state = context.state.lock();
        old = state->settings.shortcut;
    }
    // The shortcut service is a window-system call: never under the lock.
    if (auto swapped = register_shortcut(context.app, old, wanted); !swapped) {
        return refusal(std::move(swapped.error()));
    }
    LockedState state = context.state.lock();
    state->settings.shortcut = wanted;
    persist_settings(state->db, state->settings);
    publish_tail(context.app, state, {});
    return json_string(wanted);
}

}  // namespace harnwick
