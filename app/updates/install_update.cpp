#include "app/updates/install_update.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/engine/app_state.h"
#include "app/surfaces/main_window.h"
#include "app/updates/pending.h"

namespace harnwick {

namespace {

// Holds back the scheduled start from the check that no session runs until
// the restart: between the two the state lock is free, and a session started
// there would be ended by the restart. Let go whenever no restart follows.
class StartsHeldBack {
public:
    explicit StartsHeldBack(std::shared_ptr<AppStateLock> shared) : m_shared(std::move(shared)) {}
    ~StartsHeldBack() {
        if (m_shared) m_shared->lock()->installing_update = false;
    }
    StartsHeldBack(const StartsHeldBack&) = delete;
    StartsHeldBack& operator=(const StartsHeldBack&) = delete;

private:
    std::shared_ptr<AppStateLock> m_shared;
};

}  // namespace

std::expected<void, std::string> install_update(App app) {
    std::shared_ptr<AppStateLock> shared = app.shell.kept().state.get();
    if (shared) {
        auto state = shared->lock();
        if (state->session) return std::unexpected(std::string(k_install_during_session));
        state->installing_update = true;
    }
    const StartsHeldBack held_back(std::move(shared));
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
