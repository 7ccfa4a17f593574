#pragma once
// The publish tail: what every operation that changed what the user sees ends
// with. Under the state lock it copies what the surfaces need and builds the
// state record; after releasing the lock it carries out the queued surface
// actions and publishes the record to the pages and the tray.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app/engine/app_state.h"
#include "app/engine/snapshot.h"
#include "app/engine/surface_action.h"
#include "app/records/json_record.h"
#include "app/shell.h"

namespace harnwick {

// What the surfaces need of the state, copied out before the lock goes.
struct SurfaceContext {
    std::optional<NativeWindow> block_window;
    std::optional<std::string> task;
    std::optional<std::string> step;  // the first step not yet done
    bool operator==(const SurfaceContext&) const = default;
};

// The caller holds the state lock.
SurfaceContext surface_context(const AppState& state);

// The payloads of the surface pages, whose members are declared (and so written)
// in ascending order of their names.
struct NudgePayload {
    BannerView banner;
    std::optional<std::string> step;
    std::optional<std::string> task;
};

struct BlockPayload {
    std::string label;
    std::optional<std::string> task;
};

template <>
struct RecordTraits<NudgePayload> {
    static constexpr std::string_view name = "nudge";
    static constexpr auto fields = std::tuple{
        field("banner", &NudgePayload::banner),
        field("step", &NudgePayload::step, WhenMissing::none),
        field("task", &NudgePayload::task, WhenMissing::none),
    };
    static NudgePayload base() { return {}; }
};
static_assert(fields_in_name_order<NudgePayload>());

template <>
struct RecordTraits<BlockPayload> {
    static constexpr std::string_view name = "block";
    static constexpr auto fields = std::tuple{
        field("label", &BlockPayload::label),
        field("task", &BlockPayload::task, WhenMissing::none),
    };
    static BlockPayload base() { return {}; }
};
static_assert(fields_in_name_order<BlockPayload>());

// The texts of the payloads, written through their traits; they cannot fail
// (a text that is not UTF-8 goes out with replacement characters).
std::string nudge_payload(Banner banner, std::int64_t value, const SurfaceContext& context);
std::string block_payload(std::string_view label, const SurfaceContext& context);

// Carries out `actions` in order. Runs without the state lock.
void apply_surface_actions(App app, SurfaceActions actions, const SurfaceContext& context);

// Sends "state" to every page and brings the tray up to date. Runs without
// the state lock.
void publish_state(App app, const Snapshot& snapshot);

// The one way to end an operation that publishes: context and record under
// the lock, then the lock released, then the actions and the record. Those
// are carried out as a job of the main thread, after those of every tail
// that took the lock before this one (publish_queue.h); the call does not
// wait for them.
void publish_tail(App app, LockedState& state, SurfaceActions actions);

}  // namespace harnwick
