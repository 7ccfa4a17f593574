#pragma once
// The order in which publish tails reach the user. Each tail takes a turn
// while it still holds the state lock, so turns follow the order in which the
// state changed; after the lock is gone, the tails' work (surface actions,
// the "state" event, the tray) is carried out strictly in turn order, one
// tail at a time, on the shell's main thread.
//
// Why an order and not a generation number that lets an overtaken tail drop
// its work: surface actions are changes, not the whole picture. A poll round
// that queues Block and a bridge report right after it that queues nothing
// both matter; dropping the older one would leave the overlay down while the
// state says it is up. Carried out in order, every change lands, and the last
// "state" event and tray picture are those of the newest state.
//
// Why the main thread: the shell forwards a window operation made on another
// thread to its main thread and queues it there, so a tail carried out on the
// poll thread would still land after whatever the main thread did directly
// in between. Run as main-thread jobs, the tails' operations are direct and
// keep their order against everything else the main thread does.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace harnwick {

class Shell;

class PublishQueue {
public:
    // The next turn. Taken by a thread that holds the state lock.
    std::uint64_t take_turn();

    // Hands in the work of `turn`. Taken without the state lock.
    void hand_in(std::uint64_t turn, std::function<void()> work);

    // Carries out, in turn order, every handed-in work whose turn has come,
    // and returns when the next turn's work is not there yet (its thread is
    // still on its way and runs it then). When another thread is carrying
    // work out, it returns at once: that thread carries this work out too.
    void run_due();

private:
    std::atomic<std::uint64_t> m_next_turn{0};

    std::mutex m_mutex;
    std::map<std::uint64_t, std::function<void()>> m_waiting;
    std::uint64_t m_due = 0;  // the turn whose work goes next
    bool m_running = false;
};

// The process's queue, kept by the shell and made on first use.
std::shared_ptr<PublishQueue> publish_queue(Shell& shell);

}  // namespace harnwick
