#pragma once
// The poll thread's round loop: sleep one period, every k_surfaces_sync_every
// rounds (12 seconds) post the surfaces job to the main thread, then run the
// tick, and every k_checkpoint_every rounds (a minute) copy the store's log
// back outside the state lock.
// What each step does is handed in, so a test can run the loop one round at a
// time without sleeping.

#include <chrono>
#include <cstdint>
#include <functional>

#include "app/poll/poll_rules.h"

namespace harnwick {

struct PollLoopHooks {
    std::chrono::milliseconds period = k_poll_round_period;
    // Runs once on the poll thread before the first round (COM on Windows).
    std::function<void()> init_thread;
    // Waits one period; the real loop sleeps the thread.
    std::function<void(std::chrono::milliseconds)> sleep;
    // Hands the surfaces job to the main thread; must not wait for it.
    std::function<void()> post_sync_surfaces;
    std::function<void()> tick;
    // Copies the store's log into its file; runs after the tick, unlocked.
    std::function<void()> checkpoint;
};

class PollLoop {
public:
    explicit PollLoop(PollLoopHooks hooks);

    // The thread's set-up, once, before the first round.
    void start();
    // One round: sleep, the surfaces job when its rounds are up, the tick,
    // then the checkpoint when its rounds are up.
    void run_round();
    // start(), then rounds for ever.
    [[noreturn]] void run_forever();

    std::uint64_t rounds() const { return m_rounds; }

private:
    PollLoopHooks m_hooks;
    std::uint64_t m_rounds = 0;
};

}  // namespace harnwick
