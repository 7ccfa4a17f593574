#include "app/poll/poll_loop.h"

#include <thread>
#include <utility>

namespace harnwick {

PollLoop::PollLoop(PollLoopHooks hooks) : m_hooks(std::move(hooks)) {
    if (!m_hooks.sleep) {
        m_hooks.sleep = [](std::chrono::milliseconds period) {
            std::this_thread::sleep_for(period);
        };
    }
}

void PollLoop::start() {
    if (m_hooks.init_thread) m_hooks.init_thread();
}

void PollLoop::run_round() {
    ++m_rounds;
    m_hooks.sleep(m_hooks.period);
    // Posted before the tick takes the state lock: the job runs on the main
    // thread and must never wait behind a tick.
    if (m_rounds % k_surfaces_sync_every == 0 && m_hooks.post_sync_surfaces) {
        m_hooks.post_sync_surfaces();
    }
    if (m_hooks.tick) m_hooks.tick();
    if (m_rounds % k_checkpoint_every == 0 && m_hooks.checkpoint) m_hooks.checkpoint();
}

void PollLoop::run_forever() {
    start();
    for (;;) run_round();
}

}  // namespace harnwick
