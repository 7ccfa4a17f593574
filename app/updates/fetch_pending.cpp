/*
 * Runs one update pass from start to finish. It looks in Pending, then checks and downloads
 * through a freshly made updater. It stores the result together with that updater and then
 * announces the version.
 */
#include "app/updates/fetch_pending.h"

#include <utility>

#include "app/engine/app_state.h"
#include "app/surfaces/publish.h"
#include "app/updates/pending.h"

namespace harnwick {

std::expected<void, std::string> fetch_pending_update(App app, const MakeUpdater& make_updater,
                                                      std::string endpoint) {
    const std::shared_ptr<Pending> pending = app.shell.kept().pending.get();
    if (!pending) return std::unexpected("there is no place to keep an update");
    // Nothing is looked for while an update waits to be installed.
    if (pending->holds_update()) return {};

    auto updater = make_updater(endpoint);
    if (!updater) return std::unexpected(std::move(updater.error()));
    auto update = (*updater)->check();
    if (!update) return std::unexpected(std::move(update.error()));
    // No offered release is a success with nothing stored.
    if (!*update) return {};
    auto bytes = (*updater)->download(**update);
    if (!bytes) return std::unexpected(std::move(bytes.error()));

    // The version is copied out before the update is moved into Pending.
    std::string version = (*update)->version;
    pending->store(PendingUpdate{
        .update = std::move(**update),
        .bytes = std::move(*bytes),
        .updater = std::move(*updater),
    });

    // Without the state the update is still kept, just not announced.
    if (const auto shared = app.shell.kept().state.get()) {
        auto state = shared->lock();
        state->update_ready = std::move(version);
        publish_tail(app, state, {});
    }
    return {};
}

}  // namespace harnwick
