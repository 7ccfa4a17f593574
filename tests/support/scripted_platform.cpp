/*
 * Implements the scripted Platform, with all of its state behind one mutex. Test setters replace
 * the current tick or fill a queue that advance() steps through. Each Platform override records
 * its call through enter(). The failable ones go through operate(). That first parks the call if
 * it is the held operation, then records it and checks the failure table, and only then runs its
 * action under the lock. Holding is a handshake on m_hold_changed: the held call sets m_holding,
 * wait_for_held() sees it, and release() clears it.
 */
#include "tests/support/scripted_platform.h"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>

#include "tests/support/patience.h"

namespace harnwick::testing {

namespace {

// How a window names the target of a call in the failure table.
std::string window_key(std::optional<NativeWindow> window) {
    // No window gives an empty key; a handle gives its value as fmt prints it.
    return window ? fmt::format("{}", *window) : std::string();
}

}  // namespace

// Replaces all three reports at once, unlike the single setters below; the queue of ticks is left
// as it is.
void ScriptedPlatform::set_tick(ScriptedTick tick) {
    std::lock_guard lock(m_mutex);
    m_current = std::move(tick);
}

void ScriptedPlatform::set_foreground(std::optional<ForegroundSample> sample) {
    std::lock_guard lock(m_mutex);
    m_current.foreground = std::move(sample);
}

void ScriptedPlatform::set_idle_seconds(std::uint32_t seconds) {
    std::lock_guard lock(m_mutex);
    m_current.idle_seconds = seconds;
}

void ScriptedPlatform::set_media_playing(std::expected<bool, PlatformError> playing) {
    std::lock_guard lock(m_mutex);
    m_current.media_playing = std::move(playing);
}

void ScriptedPlatform::push_tick(ScriptedTick tick) {
    std::lock_guard lock(m_mutex);
    m_ticks.push_back(std::move(tick));
}

// With an empty queue the current reports stay, so a test may poll more rounds than it queued
// without the reports going back to defaults.
bool ScriptedPlatform::advance() {
    std::lock_guard lock(m_mutex);
    if (m_ticks.empty()) return false;
    m_current = std::move(m_ticks.front());
    m_ticks.pop_front();
    return true;
}

std::size_t ScriptedPlatform::ticks_left() const {
    std::lock_guard lock(m_mutex);
    return m_ticks.size();
}

void ScriptedPlatform::set_process_id(std::uint32_t pid) {
    std::lock_guard lock(m_mutex);
    m_pid = pid;
}

void ScriptedPlatform::set_window_rect(NativeWindow window, WindowRect rect) {
    std::lock_guard lock(m_mutex);
    m_rects[window] = rect;
}

void ScriptedPlatform::forget_window(NativeWindow window) {
    std::lock_guard lock(m_mutex);
    m_rects.erase(window);
}

void ScriptedPlatform::fail(std::string_view operation, std::optional<NativeWindow> window) {
    std::lock_guard lock(m_mutex);
    m_log.fail(operation, window_key(window));
}

void ScriptedPlatform::heal(std::string_view operation, std::optional<NativeWindow> window) {
    std::lock_guard lock(m_mutex);
    m_log.heal(operation, window_key(window));
}

// The seed is the next byte random_bytes writes; being a uint8_t it wraps from 255 to 0.
void ScriptedPlatform::set_random_seed(std::uint8_t seed) {
    std::lock_guard lock(m_mutex);
    m_random_next = seed;
}

// Replaces any earlier held operation and wakes nobody; the next call of that operation sees
// m_hold when it enters.
void ScriptedPlatform::hold(std::string_view operation) {
    std::lock_guard lock(m_mutex);
    m_hold = std::string(operation);
}

bool ScriptedPlatform::wait_for_held() {
    using namespace std::chrono_literals;
    std::unique_lock lock(m_mutex);
    // Returns true at once if a call is already parked. It returns false only when the wait from
    // patient(10s) runs out with no call parked.
    return m_hold_changed.wait_for(lock, patient(10s), [this] { return m_holding; });
}

// Clearing m_hold too keeps the next call of the same operation from parking again. Notifying
// after the lock is dropped lets the woken call take the mutex straight away.
void ScriptedPlatform::release() {
    {
        std::lock_guard lock(m_mutex);
        m_hold.reset();
        m_holding = false;
    }
    m_hold_changed.notify_all();
}

void ScriptedPlatform::wait_if_held(std::unique_lock<std::mutex>& lock,
                                    std::string_view operation) {
    // Only the first call of the held operation parks; a second one arriving while m_holding is
    // true goes straight through.
    if (m_hold != operation || m_holding) return;
    m_holding = true;
    m_hold_changed.notify_all();
    // The wait gives up the mutex, so other calls proceed meanwhile; the parked call resumes once
    // release() sets m_holding false.
    m_hold_changed.wait(lock, [this] { return !m_holding; });
}

std::vector<std::string> ScriptedPlatform::calls() const {
    std::lock_guard lock(m_mutex);
    return m_log.calls();
}

std::size_t ScriptedPlatform::count_calls(std::string_view prefix) const {
    std::lock_guard lock(m_mutex);
    return m_log.count(prefix);
}

void ScriptedPlatform::clear_calls() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

std::vector<NativeWindow> ScriptedPlatform::minimized() const {
    std::lock_guard lock(m_mutex);
    return m_minimized;
}

std::vector<NativeWindow> ScriptedPlatform::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::vector<PlacedWindow> ScriptedPlatform::placed() const {
    std::lock_guard lock(m_mutex);
    return m_placed;
}

int ScriptedPlatform::poll_thread_inits() const {
    std::lock_guard lock(m_mutex);
    return m_inits;
}

// Must run under m_mutex, since m_log is shared with the readers above; the answer is whether the
// failure table matches the operation and window key.
bool ScriptedPlatform::enter(std::string_view operation, std::optional<NativeWindow> window,
                             std::string call) {
    return m_log.record(std::move(call), operation, window_key(window));
}

template <typename Act>
std::invoke_result_t<Act&> ScriptedPlatform::operate(std::string_view operation,
                                                     std::optional<NativeWindow> window,
                                                     std::string call, Act act) {
    // The hold comes before enter(), so a parked call shows up in calls() only after release(),
    // and it can still fail afterwards.
    std::unique_lock lock(m_mutex);
    wait_if_held(lock, operation);
    if (enter(operation, window, std::move(call))) {
        std::string words(operation);
        std::ranges::replace(words, '_', ' ');
        // Underscores become spaces, so "rect" answers "rect failed". The action never runs on
        // failure, so minimized(), closed() and placed() leave the call out.
        return std::unexpected(PlatformError{words + " failed"});
    }
    // The action runs with the lock still held, which is why the lambdas may touch the lists and
    // maps directly.
    return act();
}

void ScriptedPlatform::init_poll_thread() {
    std::lock_guard lock(m_mutex);
    // The answer of enter() is ignored here, as in sample, idle and pid: these calls are only
    // recorded and never fail or park.
    enter("init", std::nullopt, "init");
    ++m_inits;
}

std::optional<ForegroundSample> ScriptedPlatform::sample_foreground() {
    std::lock_guard lock(m_mutex);
    enter("sample", std::nullopt, "sample");
    return m_current.foreground;
}

std::uint32_t ScriptedPlatform::idle_seconds() {
    std::lock_guard lock(m_mutex);
    enter("idle", std::nullopt, "idle");
    return m_current.idle_seconds;
}

std::expected<bool, PlatformError> ScriptedPlatform::media_playing() {
    // Besides a scripted failure, the tick's own media_playing may already hold an error, which is
    // returned as set.
    return operate("media", std::nullopt, "media", [this] { return m_current.media_playing; });
}

std::uint32_t ScriptedPlatform::current_process_id() {
    std::lock_guard lock(m_mutex);
    enter("pid", std::nullopt, "pid");
    return m_pid;
}

std::expected<void, PlatformError> ScriptedPlatform::minimize_window(NativeWindow window) {
    return operate("minimize", window, fmt::format("minimize {}", window),
                   [&]() -> std::expected<void, PlatformError> {
                       m_minimized.push_back(window);
                       return {};
                   });
}

std::expected<void, PlatformError> ScriptedPlatform::close_window(NativeWindow window) {
    return operate("close", window, fmt::format("close {}", window),
                   [&]() -> std::expected<void, PlatformError> {
                       m_closed.push_back(window);
                       return {};
                   });
}

std::expected<WindowRect, PlatformError> ScriptedPlatform::window_rect(NativeWindow window) {
    return operate("rect", window, fmt::format("rect {}", window),
                   [&]() -> std::expected<WindowRect, PlatformError> {
                       const auto it = m_rects.find(window);
                       if (it == m_rects.end()) {
                           // A handle never given to set_window_rect, or forgotten since, fails
                           // with this text rather than "rect failed".
                           return std::unexpected(PlatformError{"no such window"});
                       }
                       return it->second;
                   });
}

std::expected<void, PlatformError> ScriptedPlatform::place_window(NativeWindow window,
                                                                  std::int32_t x, std::int32_t y,
                                                                  std::int32_t width,
                                                                  std::int32_t height) {
    // The call text carries all five values, e.g. window 7 at 10,20 sized 300×200 records "place 7
    // 10 20 300 200".
    return operate("place", window,
                   fmt::format("place {} {} {} {} {}", window, x, y, width, height),
                   [&]() -> std::expected<void, PlatformError> {
                       m_placed.push_back({window, x, y, width, height});
                       return {};
                   });
}

std::expected<void, PlatformError> ScriptedPlatform::random_bytes(std::span<std::uint8_t> out) {
    return operate("random", std::nullopt, fmt::format("random {}", out.size()),
                   [&]() -> std::expected<void, PlatformError> {
                       // A counting sequence: distinct from call to call, the
                       // same in every run.
                       for (std::uint8_t& b : out) b = m_random_next++;
                       // E.g. four bytes with the next byte at 254 give 254, 255, 0, 1 and leave
                       // the next byte at 2.
                       return {};
                   });
}

}  // namespace harnwick::testing
