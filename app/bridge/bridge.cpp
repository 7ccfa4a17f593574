#include "app/bridge/bridge.h"

#include <system_error>
#include <thread>
#include <utility>

#include "app/base/clock.h"
#include "app/base/thread_name.h"
#include "app/engine/phase.h"
#include "app/rules/block_rules.h"
#include "app/rules/target.h"
#include "app/surfaces/publish.h"

namespace harnwick {

namespace {

// The application word a reported page is classified under: a tab report says
// nothing about the executable, so custom ".exe" entries never match it.
constexpr std::string_view k_report_app = "browser";

}  // namespace

TabReply record_tab_report(App app, LockedState& state, const TabReport& report) {
    const std::int64_t now = now_secs();
    state->extension_contact_at = now;
    state->last_tab_report = LastTabReport{report.browser, report.url, report.title, now};

    TabReply reply;
    {
        const Target target = classify_url(state->catalog, k_report_app, report.url, report.title);
        // A page without a host is never blocked from here, and a break lets
        // the user browse freely.
        if (target.host && state->session &&
            current_phase(*state->session, now).kind != PhaseKind::break_) {
            if (auto verdict = block_decision(state->catalog, state->settings.blocks,
                                              state->session->allow_only, target)) {
                reply.blocked_label = std::move(verdict->label);
            }
        }
    }
    if (state->session) {
        reply.task = state->session->task;
    }
    publish_tail(app, state, {});
    return reply;
}

std::optional<std::string> AppBridgeHost::pairing_token() {
    const auto shared = m_app.shell.kept().state.get();
    if (!shared) return std::nullopt;
    return shared->lock()->pair_token;
}

TabReply AppBridgeHost::accept_tab_report(const TabReport& report) {
    const auto shared = m_app.shell.kept().state.get();
    if (!shared) return {};
    auto state = shared->lock();
    return record_tab_report(m_app, state, report);
}

void bridge_serve(HttpServer& server, App app) {
    AppBridgeHost host(app);
    bridge_serve(server, host);
}

std::expected<void, std::string> spawn_bridge_thread(std::move_only_function<void()> body) {
    try {
        std::thread thread([body = std::move(body)]() mutable {
            set_current_thread_name(k_bridge_thread_name);
            body();
        });
        // Detached for the life of the process: what `body` reaches (the
        // shell and the platform) must never be destroyed before it ends.
        thread.detach();
    } catch (const std::system_error&) {
        return std::unexpected("spawn bridge thread");
    }
    return {};
}

void bridge_thread_main(std::unique_ptr<HttpServer> server, App app) { bridge_serve(*server, app); }

std::expected<void, std::string> bridge_step(App app, std::span<const std::uint16_t> ports,
                                             HttpServerOptions options, BridgeThreadBody body) {
    auto server = bind_bridge_server(ports, options);
    if (!server) {
        return {};
    }
    if (const auto shared = app.shell.kept().state.get()) {
        shared->lock()->bridge_port = server->port();
    }
    return spawn_bridge_thread([server = std::move(server), app, body = std::move(body)]() mutable {
        body(std::move(server), app);
    });
}

}  // namespace harnwick
