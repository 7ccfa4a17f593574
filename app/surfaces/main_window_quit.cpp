// The quit guard reads the running session, so it lives apart from the
// window operations that need no state.
#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/engine/app_state.h"
#include "app/records/json_writer.h"
#include "app/surfaces/main_window.h"

namespace harnwick {

std::expected<void, std::string> quit_guard(App app) {
    std::optional<std::string> refusal;
    if (const auto shared = app.shell.kept().state.get()) {
        const LockedState state = shared->lock();
        const auto& session = state->session;
        if (session && session->locked && session->ends_at && now_secs() < *session->ends_at) {
            refusal = locked_until_message(*session->ends_at, "Quitting is off until");
        }
    }
    if (!refusal) {
        // Nothing to save on the way out: every change is already in the
        // store, and an open unlocked session is restored at the next start.
        app.shell.exit(0);
        return {};
    }
    show_main_window(app);
    // The toast's text as a JSON string; a text shown to the user is better shown
    // damaged than not at all.
    JsonWriter payload(BadUtf8::replace);
    payload.string(*refusal);
    if (auto sent = app.shell.emit_to(main_window_target(), "toast", payload.text()); !sent) {
        log_line("toast", sent.error().message);
    }
    return std::unexpected(*refusal);
}

}  // namespace harnwick
