#pragma once
// The poll tick's status machine: from one judged sample, the idle time and
// the phase of the session, it moves the session's status, decides the drift
// nudges, the block overlay and what happens to a blocked app, and queues the
// seconds to account. The first-run guide has a machine of its own.

#include <cstdint>
#include <optional>

#include "app/engine/surface_action.h"
#include "app/platform.h"
#include "app/rules/target.h"
#include "app/rules/verdict.h"

namespace harnwick {

struct AppState;
struct ActiveSession;
enum class Guide : std::uint8_t;

// What the tick made of the window in front.
struct JudgedSample {
    Verdict verdict;
    NativeWindow window = 0;       // 0 when no window is in front
    std::optional<Target> target;  // none for no window and for our own windows
    // The page was blocked from a fresh tab report: the extension blocks it
    // itself, so neither the overlay nor the window is touched.
    bool extension_blocks = false;
};

// One tick of the first-run guide's "nudge" or "break" step; nothing is sampled.
void guide_tick(AppState& state, const ActiveSession& session, Guide guide, std::int64_t now,
                SurfaceActions& actions);

// One judged tick of a running session.
void status_tick(AppState& state, const ActiveSession& session, const JudgedSample& sample,
                 std::uint32_t idle_secs, std::int64_t now, SurfaceActions& actions);

}  // namespace harnwick
