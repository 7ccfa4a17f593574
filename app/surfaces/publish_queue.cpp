#include "app/surfaces/publish_queue.h"

#include <utility>

#include "app/kept_state.h"
#include "app/shell.h"

namespace harnwick {

std::uint64_t PublishQueue::take_turn() {
    // Only the holder of the state lock gets here, so the turns come in the
    // order of the lock's holders.
    return m_next_turn.fetch_add(1);
}

void PublishQueue::hand_in(std::uint64_t turn, std::function<void()> work) {
    const std::lock_guard lock(m_mutex);
    m_waiting.emplace(turn, std::move(work));
}

void PublishQueue::run_due() {
    std::unique_lock lock(m_mutex);
    if (m_running) return;
    m_running = true;
    for (auto next = m_waiting.find(m_due); next != m_waiting.end(); next = m_waiting.find(m_due)) {
        std::function<void()> work = std::move(next->second);
        m_waiting.erase(next);
        ++m_due;
        lock.unlock();
        work();
        lock.lock();
    }
    m_running = false;
}

std::shared_ptr<PublishQueue> publish_queue(Shell& shell) {
    Kept<PublishQueue>& kept = shell.kept().publishes;
    if (auto queue = kept.get()) return queue;
    // Two first users may race here; the first queue handed over stays.
    return kept.keep(std::make_shared<PublishQueue>());
}

}  // namespace harnwick
