/*
 * One mutex guards the single AppState. LockedState takes it when constructed and gives it back
 * when destroyed or on unlock(). An atomic holder id catches a thread taking it twice, and a
 * per-thread count answers state_lock_held_by_this_thread().
 */
#include "app/engine/app_state.h"

#include <cstdlib>
#include <exception>
#include <string_view>

#include "app/base/log.h"

namespace harnwick {
namespace {

thread_local int t_locks_held = 0;

[[noreturn]] void stop_program(std::string_view message) {
    log_line(message);
    std::abort();
}

}  // namespace

bool state_lock_held_by_this_thread() { return t_locks_held > 0; }

AppStateLock::AppStateLock(AppState state) : m_state(std::move(state)) {}

LockedState AppStateLock::lock() { return LockedState(*this); }

void AppStateLock::release() {
    // The holder is cleared before the mutex opens, so the id the next taker stores cannot be
    // wiped out here.
    m_holder.store(std::thread::id{});
    --t_locks_held;
    m_mutex.unlock();
}

LockedState::LockedState(AppStateLock& owner)
    : m_owner(&owner), m_state(&owner.m_state), m_uncaught_at_entry(std::uncaught_exceptions()) {
    // Checked before locking, because the same thread waiting on the mutex would never return.
    if (owner.m_holder.load() == std::this_thread::get_id()) {
        stop_program("the application state was taken twice by one thread; stopping");
    }
    owner.m_mutex.lock();
    owner.m_holder.store(std::this_thread::get_id());
    ++t_locks_held;
}

LockedState::~LockedState() {
    if (m_owner == nullptr) return;
    if (std::uncaught_exceptions() > m_uncaught_at_entry) {
        stop_program("a task failed while holding the application state; stopping");
    }
    m_owner->release();
}

void LockedState::unlock() {
    if (m_owner == nullptr) return;
    m_owner->release();
    m_owner = nullptr;
    m_state = nullptr;
}

}  // namespace harnwick
