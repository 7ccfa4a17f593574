#include "app/surfaces/publish.h"

#include <exception>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

#include "app/records/json_record.h"
#include "app/surfaces/main_window.h"
#include "app/surfaces/publish_queue.h"
#include "app/surfaces/surfaces.h"
#include "app/surfaces/tray.h"

namespace harnwick {

namespace {

// Texts from the user may hold bytes that are not UTF-8; they are sent with
// replacement characters rather than not at all, so the write cannot fail.
template <JsonRecord R>
std::string payload_json(const R& payload) {
    return write_record(payload, BadUtf8::replace).value_or("null");
}

// The index of the monitor that holds the block window's centre; 0 when the
// window is gone or lies outside every monitor.
std::optional<int> block_focus(App app, const std::vector<MonitorRect>& monitors,
                               const SurfaceContext& context) {
    if (!context.block_window) return 0;
    const auto rect = app.platform.window_rect(*context.block_window);
    if (!rect) return 0;
    const auto cx = static_cast<std::int32_t>((std::int64_t{rect->left} + rect->right) / 2);
    const auto cy = static_cast<std::int32_t>((std::int64_t{rect->top} + rect->bottom) / 2);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const MonitorRect& m = monitors[i];
        if (m.x <= cx && cx < std::int64_t{m.x} + m.width && m.y <= cy &&
            cy < std::int64_t{m.y} + m.height) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void apply_one(App app, const SurfaceAction& action, const SurfaceContext& context) {
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::Nudge>) {
                const auto monitors = list_monitors(app);
                // The banner never takes the keyboard from the user's program.
                show_surface(app, Surface::nudge,
                             banner_rects(monitors, k_banner_width, k_banner_height),
                             nudge_payload(a.banner, a.value, context), std::nullopt);
            } else if constexpr (std::is_same_v<A, action::HideNudge>) {
                hide_surface(app, Surface::nudge);
            } else if constexpr (std::is_same_v<A, action::Block>) {
                const auto monitors = list_monitors(app);
                show_surface(app, Surface::block, overlay_rects(monitors),
                             block_payload(a.label, context), block_focus(app, monitors, context));
            } else if constexpr (std::is_same_v<A, action::HideBlock>) {
                hide_surface(app, Surface::block);
            } else if constexpr (std::is_same_v<A, action::Minimize>) {
                (void)app.platform.minimize_window(a.window);
            } else if constexpr (std::is_same_v<A, action::Close>) {
                (void)app.platform.close_window(a.window);
            } else if constexpr (std::is_same_v<A, action::Time>) {
                // Accounted before the tail.
            } else {
                static_assert(std::is_same_v<A, action::SessionOver> ||
                              std::is_same_v<A, action::ShowMain>);
                show_main_window(app);
            }
        },
        action);
}

}  // namespace

SurfaceContext surface_context(const AppState& state) {
    SurfaceContext context;
    context.block_window = state.tracking.block_window;
    if (state.session) {
        context.task = state.session->task;
        for (const Step& step : state.session->steps) {
            if (!step.done) {
                context.step = step.text;
                break;
            }
        }
    }
    return context;
}

std::string nudge_payload(Banner banner, std::int64_t value, const SurfaceContext& context) {
    return payload_json(NudgePayload{banner_view(banner, value), context.step, context.task});
}

std::string block_payload(std::string_view label, const SurfaceContext& context) {
    return payload_json(BlockPayload{std::string(label), context.task});
}

void apply_surface_actions(App app, SurfaceActions actions, const SurfaceContext& context) {
    const SurfaceActions owned = std::move(actions);
    for (const SurfaceAction& action : owned) apply_one(app, action, context);
}

void publish_state(App app, const Snapshot& snapshot) {
    try {
        (void)app.shell.emit_all("state", snapshot_json(snapshot));
    } catch (const std::exception&) {
        // A record that cannot be written is dropped like a failed emit.
    }
    update_tray(app, snapshot);
}

void publish_tail(App app, LockedState& state, SurfaceActions actions) {
    std::function<void()> work = [app, actions = std::move(actions),
                                  context = surface_context(*state),
                                  snapshot = build_snapshot(*state)]() mutable {
        apply_surface_actions(app, std::move(actions), context);
        publish_state(app, snapshot);
    };
    // Tails that finish out of order would leave the user with an older
    // state: a poll round's overlay shown after the session's end had hidden
    // it. The turn taken under the lock puts this tail after every earlier
    // change and before every later one (publish_queue.h says why the queue
    // runs on the main thread rather than dropping overtaken tails).
    const std::shared_ptr<PublishQueue> queue = publish_queue(app.shell);
    const std::uint64_t turn = queue->take_turn();
    state.unlock();
    queue->hand_in(turn, std::move(work));
    // Without a main loop (the program is ending) the work is done here.
    if (!app.shell.run_on_main_thread([queue] { queue->run_due(); })) queue->run_due();
}

}  // namespace harnwick
