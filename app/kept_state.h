#pragma once
// What the shell keeps for the program for the life of the process: the state
// and its lock, the update waiting to be installed, what the surface windows
// show, what the tray shows and the publish tails waiting for their turn.
// Each part is handed over once by the step that makes it and is null before;
// every thread may ask for it at any time, and a caller that finds a part
// still missing goes on without it.
//
// The parts are only named here: their types live in the layers above the
// seams, and whoever uses a part includes its header.

#include <memory>
#include <mutex>

namespace harnwick {

class AppStateLock;
class Pending;
class PublishQueue;
class SurfaceStore;
class TrayCache;

// One part: null until the first value is handed over, then that value for
// good. The lock is held only to copy the pointer.
template <class T>
class Kept {
public:
    // Keeps `value` unless a value is kept already (a second one changes
    // nothing, as every holder already uses the first); returns the kept one.
    std::shared_ptr<T> keep(std::shared_ptr<T> value) {
        const std::lock_guard lock(m_mutex);
        if (!m_value) m_value = std::move(value);
        return m_value;
    }

    std::shared_ptr<T> get() const {
        const std::lock_guard lock(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_value;
};

struct KeptState {
    Kept<AppStateLock> state;      // handed over by setup before any thread starts
    Kept<Pending> pending;         // by the updates step
    Kept<SurfaceStore> surfaces;   // made by its first user
    Kept<TrayCache> tray;          // by the tray's setup
    Kept<PublishQueue> publishes;  // made by its first user
};

}  // namespace harnwick
