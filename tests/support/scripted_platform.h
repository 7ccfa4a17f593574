#pragma once
// A scripted Platform for core tests: what the OS reports is set by the test,
// either directly or as a queue of ticks that `advance` steps through; every
// call is recorded in order, and any operation can be made to fail. Random
// bytes are deterministic. Safe to call from several threads.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/platform.h"
#include "tests/support/call_log.h"

namespace harnwick::testing {

// What the OS reports during one poll round.
struct ScriptedTick {
    std::optional<ForegroundSample> foreground;
    std::uint32_t idle_seconds = 0;
    std::expected<bool, PlatformError> media_playing = false;
};

struct PlacedWindow {
    NativeWindow window = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PlacedWindow&) const = default;
};

class ScriptedPlatform final : public Platform {
public:
    // --- what a test sets ---
    // The current round's reports, until the next set or advance.
    void set_tick(ScriptedTick tick);
    void set_foreground(std::optional<ForegroundSample> sample);
    void set_idle_seconds(std::uint32_t seconds);
    void set_media_playing(std::expected<bool, PlatformError> playing);
    // Rounds to come; `advance` makes the next one current and answers whether
    // there was one (without one the current reports stay).
    void push_tick(ScriptedTick tick);
    bool advance();
    std::size_t ticks_left() const;

    void set_process_id(std::uint32_t pid);
    // A window whose rectangle can be read; other handles fail as gone windows.
    void set_window_rect(NativeWindow window, WindowRect rect);
    void forget_window(NativeWindow window);
    // Makes an operation fail: "minimize", "close", "rect", "place", "random"
    // (for every window, or for one handle where that applies).
    void fail(std::string_view operation, std::optional<NativeWindow> window = std::nullopt);
    void heal(std::string_view operation, std::optional<NativeWindow> window = std::nullopt);
    void set_random_seed(std::uint8_t seed);
    // The next call of `operation` (as for fail) waits inside the platform
    // until release(), the way a thread waits on a busy main thread of a real
    // desktop; meanwhile other calls go through. One call at a time.
    void hold(std::string_view operation);
    // Waits for the held call to come, patiently; false when it never did.
    bool wait_for_held();
    void release();

    // --- what a test reads ---
    std::vector<std::string> calls() const;
    std::size_t count_calls(std::string_view prefix) const;
    void clear_calls();
    std::vector<NativeWindow> minimized() const;
    std::vector<NativeWindow> closed() const;
    std::vector<PlacedWindow> placed() const;
    int poll_thread_inits() const;

    // --- Platform ---
    void init_poll_thread() override;
    std::optional<ForegroundSample> sample_foreground() override;
    std::uint32_t idle_seconds() override;
    std::expected<bool, PlatformError> media_playing() override;
    std::uint32_t current_process_id() override;
    std::expected<void, PlatformError> minimize_window(NativeWindow window) override;
    std::expected<void, PlatformError> close_window(NativeWindow window) override;
    std::expected<WindowRect, PlatformError> window_rect(NativeWindow window) override;
    std::expected<void, PlatformError> place_window(NativeWindow window, std::int32_t x,
                                                    std::int32_t y, std::int32_t width,
                                                    std::int32_t height) override;
    std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out) override;

private:
    // Called with m_mutex held (through `lock`): waits there while this
    // operation is held.
    void wait_if_held(std::unique_lock<std::mutex>& lock, std::string_view operation);
    // Called with m_mutex held: records the call and answers whether the
    // operation is set to fail.
    bool enter(std::string_view operation, std::optional<NativeWindow> window, std::string call);
    // An operation that can be set to fail: records `call` and runs `act`
    // under the lock unless the operation fails, which answers "<operation>
    // failed" (its name in words).
    template <typename Act>
    std::invoke_result_t<Act&> operate(std::string_view operation,
                                       std::optional<NativeWindow> window, std::string call,
                                       Act act);

    mutable std::mutex m_mutex;
    ScriptedTick m_current;
    std::deque<ScriptedTick> m_ticks;
    std::uint32_t m_pid = 4242;
    std::map<NativeWindow, WindowRect> m_rects;
    CallLog m_log;
    std::uint8_t m_random_next = 0;
    std::vector<NativeWindow> m_minimized;
    std::vector<NativeWindow> m_closed;
    std::vector<PlacedWindow> m_placed;
    int m_inits = 0;
    std::condition_variable m_hold_changed;
    std::optional<std::string> m_hold;  // the operation whose next call waits
    bool m_holding = false;             // a call is waiting in it now
};

}  // namespace harnwick::testing
