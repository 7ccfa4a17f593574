#include "app/poll/poll_thread.h"

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "app/base/log.h"
#include "app/base/thread_name.h"
#include "app/engine/app_state.h"
#include "app/poll/poll_tick.h"
#include "app/store/store_checkpoint.h"
#include "app/surfaces/surfaces.h"

namespace harnwick {

PollLoopHooks poll_loop_hooks(App app) {
    PollLoopHooks hooks;
    // Opened on the poll thread and used only there.
    auto checkpointer = std::make_shared<LogCheckpointer>();
    hooks.init_thread = [app, checkpointer] {
        app.platform.init_poll_thread();
        if (const auto shared = app.shell.kept().state.get()) {
            auto opened = ok_or_log("log checkpoint", open_checkpointer(shared->lock()->db));
            if (opened) *checkpointer = std::move(*opened);
        }
    };
    hooks.post_sync_surfaces = [app] {
        // Only posted: the job runs on the main thread, never behind a tick.
        (void)app.shell.run_on_main_thread([app] { sync_surfaces(app); });
    };
    hooks.tick = [app] { poll_tick(app); };
    hooks.checkpoint = [checkpointer] {
        auto copied = checkpointer->checkpoint();
        if (!copied) log_line("log checkpoint", error_text_of(copied.error()));
    };
    return hooks;
}

void poll_loop(App app) {
    PollLoop loop(poll_loop_hooks(app));
    loop.run_forever();
}

void poll_thread_main(App app) {
    set_current_thread_name(k_poll_thread_name);
    poll_loop(app);
}

std::expected<void, std::string> spawn_poll_thread(App app, std::function<void(App)> body) {
    try {
        std::thread thread([app, body = std::move(body)] {
            // Named here as well, so that any body runs under the thread's name.
            set_current_thread_name(k_poll_thread_name);
            body(app);
        });
        // Never joined: see the lifetime note of poll_thread_main.
        thread.detach();
    } catch (const std::system_error&) {
        return std::unexpected("spawn poll thread");
    }
    return {};
}

}  // namespace harnwick
