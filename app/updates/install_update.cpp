#include "app/updates/install_update.h"

#include <optional>

#include "app/engine/app_state.h"
#include "app/surfaces/main_window.h"
#include "app/updates/pending.h"

namespace harnwick {

std::expected<void, std::string> install_update(App app) {
    if (const auto shared = app.shell.kept().state.get()) {
        const bool session_runs = shared->lock()->session.has_value();
        if (session_runs) return std::unexpected(std::string(k_install_during_session));
    }
    std::optional<PendingUpdate> held;
    if (const auto pending = app.shell.kept().pending.get()) held = pending->take();
    if (!held || !held->updater) return std::unexpected(std::string(k_no_update_ready));

    auto installed = held->updater->install(held->update, held->bytes);
    // A failed install drops the update: the next pass downloads it again.
    held.reset();
    if (!installed) {
        return std::unexpected(std::string(k_install_failed_prefix) + installed.error());
    }
    restart_app(app);
    return {};
}

}  // namespace harnwick
