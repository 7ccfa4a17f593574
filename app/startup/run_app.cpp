#include "app/startup/run_app.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "app/commands/command_dispatcher.h"
#include "app/commands/shortcut_commands.h"
#include "app/pages/embedded_page_store.h"
#include "app/startup/process_end.h"
#include "app/startup/stack_thread.h"
#include "app/surfaces/main_window.h"
#include "app/surfaces/surfaces.h"

namespace harnwick {

namespace {

// The entry points are handed to the builder before the shell exists; they
// reach it through this slot, filled as soon as the build has made it. The
// shell calls none of them before its event loop runs.
struct ShellSlot {
    Shell* shell = nullptr;
};

}  // namespace

AppContext build_context_on_own_thread(const WindowIconLoader& load_window_icon) {
    std::optional<AppContext> context;
    auto built = run_on_thread_with_stack(k_context_stack_bytes, k_context_thread_name, [&] {
        std::optional<RgbaImage> icon;
        if (load_window_icon) icon = load_window_icon();
        context = build_app_context(built_in_pages(), std::move(icon));
    });
    if (!built) {
        fatal_stop(fmt::format("unable to create thread with 8MiB stack: {}", built.error()));
    }
    return std::move(*context);
}

int run_app(ShellBuilder& builder, Platform& platform, const WindowIconLoader& load_window_icon,
            std::vector<std::string> args, SetupThreads threads) {
    const auto slot = std::make_shared<ShellSlot>();
    Platform* const os = &platform;

    // The services, in the order the shell starts them.
    builder.add_single_instance([slot, os](std::vector<std::string> second_args,
                                           std::string working_folder) {
        if (slot->shell) on_second_instance(App{*slot->shell, *os}, second_args, working_folder);
    });
    builder.add_autostart({std::string(k_autostart_arg)});
    builder.add_opener();
    // No shortcut yet: setup registers the user's own.
    builder.add_global_shortcut([slot, os](const Shortcut& shortcut, ShortcutState state) {
        if (slot->shell) on_shortcut(App{*slot->shell, *os}, shortcut, state);
    });
    // The fifth service, the updater, is the program's own rather than the
    // shell's: setup's updates step starts it (app_setup).

    // The entry points.
    builder.set_setup([os, args = std::move(args), threads = std::move(threads)](Shell& shell) {
        auto set_up = app_setup(App{shell, *os}, args, threads);
        if (!set_up) fatal_stop(fmt::format("failed to set up Harnwick: {}", set_up.error()));
        return set_up;
    });
    builder.set_window_event_handler([slot, os](std::string_view label, WindowEvent& event) {
        if (slot->shell) on_window_event(App{*slot->shell, *os}, label, event);
    });
    builder.set_command_dispatcher([slot, os](std::string_view name, std::string_view args_json,
                                              CommandReplyFn reply) {
        if (!slot->shell) return false;
        return invoke_handler(App{*slot->shell, *os}, name, args_json, reply);
    });

    auto shell = builder.build(build_context_on_own_thread(load_window_icon));
    if (!shell) fatal_stop(fmt::format("error while running Harnwick: {}", shell.error().message));
    slot->shell = *shell;
    return builder.run();
}

}  // namespace harnwick
