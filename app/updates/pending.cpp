#include "app/updates/pending.h"

#include <utility>

namespace harnwick {

bool Pending::holds_update() const {
    const std::lock_guard lock(m_mutex);
    return m_held.has_value();
}

void Pending::store(PendingUpdate update) {
    std::optional<PendingUpdate> previous;
    {
        const std::lock_guard lock(m_mutex);
        previous = std::exchange(m_held, std::move(update));
    }
    // Whatever was held goes after the lock: freeing a large bundle need not
    // keep a taker waiting.
}

std::optional<PendingUpdate> Pending::take() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_held, std::nullopt);
}

std::shared_ptr<Pending> manage_pending(Shell& shell) {
    return shell.kept().pending.keep(std::make_shared<Pending>());
}

}  // namespace harnwick
