#pragma once
// The downloaded, verified update waiting for install_update. The shell keeps
// one Pending for the life of the process (KeptState), beside the state;
// it has a lock of its own, taken only while the state lock is not held.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/shell.h"
#include "app/updates/updater.h"

namespace harnwick {

struct PendingUpdate {
    Update update;
    std::vector<std::uint8_t> bytes;  // the bundle, its signature verified
    // The updater that downloaded it; it also installs it.
    std::shared_ptr<Updater> updater;
};

class Pending {
public:
    bool holds_update() const;
    // Keeps `update`, replacing what was held.
    void store(PendingUpdate update);
    // Takes the content out: Pending is empty afterwards.
    std::optional<PendingUpdate> take();

private:
    mutable std::mutex m_mutex;
    std::optional<PendingUpdate> m_held;
};

// Creates the empty Pending and hands it to the shell (the first one stays
// when there is one already); returns the one the shell keeps.
std::shared_ptr<Pending> manage_pending(Shell& shell);

}  // namespace harnwick
