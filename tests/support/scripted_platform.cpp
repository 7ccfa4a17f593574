#include "tests/support/scripted_platform.h"

#include <algorithm>

#include <fmt/format.h>

#include "tests/support/temp_dir.h"

namespace harnwick::testing {

namespace {

std::string failing_key(std::string_view operation, std::optional<NativeWindow> window) {
    return window ? fmt::format("{} {}", operation, *window) : std::string(operation);
}

std::filesystem::path default_data_folder() {
    return test_temp_root() / "scripted-data" / "com.harnwick.app";
}

}  // namespace

ScriptedPlatform::ScriptedPlatform() : m_data_folder(default_data_folder()) {}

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
    m_failing.insert(failing_key(operation, window));
}

void ScriptedPlatform::heal(std::string_view operation, std::optional<NativeWindow> window) {
    std::lock_guard lock(m_mutex);
    m_failing.erase(failing_key(operation, window));
}

void ScriptedPlatform::set_data_folder(std::filesystem::path folder) {
    std::lock_guard lock(m_mutex);
    m_data_folder = std::move(folder);
}

void ScriptedPlatform::set_random_seed(std::uint8_t seed) {
    std::lock_guard lock(m_mutex);
    m_random_next = seed;
}

std::vector<std::string> ScriptedPlatform::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::size_t ScriptedPlatform::count_calls(std::string_view prefix) const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::ranges::count_if(
        m_calls, [&](const std::string& call) { return call.starts_with(prefix); }));
}

void ScriptedPlatform::clear_calls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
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

bool ScriptedPlatform::enter(std::string_view operation, std::optional<NativeWindow> window,
                             std::string call) {
    m_calls.push_back(std::move(call));
    return m_failing.contains(std::string(operation)) ||
           (window && m_failing.contains(failing_key(operation, window)));
}

void ScriptedPlatform::init_poll_thread() {
    std::lock_guard lock(m_mutex);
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
    std::lock_guard lock(m_mutex);
    if (enter("media", std::nullopt, "media")) {
        return std::unexpected(PlatformError{"media failed"});
    }
    return m_current.media_playing;
}

std::uint32_t ScriptedPlatform::current_process_id() {
    std::lock_guard lock(m_mutex);
    enter("pid", std::nullopt, "pid");
    return m_pid;
}

std::expected<void, PlatformError> ScriptedPlatform::minimize_window(NativeWindow window) {
    std::lock_guard lock(m_mutex);
    if (enter("minimize", window, fmt::format("minimize {}", window))) {
        return std::unexpected(PlatformError{"minimize failed"});
    }
    m_minimized.push_back(window);
    return {};
}

std::expected<void, PlatformError> ScriptedPlatform::close_window(NativeWindow window) {
    std::lock_guard lock(m_mutex);
    if (enter("close", window, fmt::format("close {}", window))) {
        return std::unexpected(PlatformError{"close failed"});
    }
    m_closed.push_back(window);
    return {};
}

std::expected<WindowRect, PlatformError> ScriptedPlatform::window_rect(NativeWindow window) {
    std::lock_guard lock(m_mutex);
    if (enter("rect", window, fmt::format("rect {}", window))) {
        return std::unexpected(PlatformError{"rect failed"});
    }
    const auto it = m_rects.find(window);
    if (it == m_rects.end()) return std::unexpected(PlatformError{"no such window"});
    return it->second;
}

std::expected<void, PlatformError> ScriptedPlatform::place_window(NativeWindow window,
                                                                  std::int32_t x, std::int32_t y,
                                                                  std::int32_t width,
                                                                  std::int32_t height) {
    std::lock_guard lock(m_mutex);
    if (enter("place", window, fmt::format("place {} {} {} {} {}", window, x, y, width, height))) {
        return std::unexpected(PlatformError{"place failed"});
    }
    m_placed.push_back({window, x, y, width, height});
    return {};
}

std::expected<void, PlatformError> ScriptedPlatform::random_bytes(std::span<std::uint8_t> out) {
    std::lock_guard lock(m_mutex);
    if (enter("random", std::nullopt, fmt::format("random {}", out.size()))) {
        return std::unexpected(PlatformError{"random failed"});
    }
    // A counting sequence: distinct from call to call, the same in every run.
    for (std::uint8_t& b : out) b = m_random_next++;
    return {};
}

std::expected<std::filesystem::path, PlatformError> ScriptedPlatform::data_folder() {
    std::lock_guard lock(m_mutex);
    if (enter("data_folder", std::nullopt, "data_folder")) {
        return std::unexpected(PlatformError{"data folder failed"});
    }
    return m_data_folder;
}

}  // namespace harnwick::testing
