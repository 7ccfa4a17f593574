/*
 * Runs the background update checks. updates_step reads the built-in configuration through
 * prepare_updates and, when there is a plan, starts a detached thread. On that thread UpdatesLoop
 * waits first, then repeats one fetch_pending_update pass followed by the interval sleep. Hooks
 * left empty are filled from program_updates_hooks, so tests may replace the sleeper, the updater
 * factory or both.
 */
#include "app/updates/updates_loop.h"

#include <system_error>
#include <thread>
#include <utility>

#include "app/base/log.h"
#include "app/base/thread_name.h"
#include "app/updates/curl_updater.h"
#include "app/updates/fetch_pending.h"
#include "app/updates/pending.h"

namespace harnwick {

namespace {

// Errors can quote what a server sent; the log keeps them to one short line.
constexpr std::size_t k_log_text_limit = 600;

std::string one_line(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, k_log_text_limit)) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, tab and DEL included, become '?', so a quoted server reply stays on one
        // log line; for example "a\nb" is logged as "a?b".
        out += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    // The marker shows the text was cut at 600 bytes.
    if (text.size() > k_log_text_limit) out += "...";
    return out;
}

}  // namespace

UpdatesHooks program_updates_hooks() {
    return UpdatesHooks{
        .sleep = [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); },
        .make_updater =
            [](std::string_view endpoint) -> std::expected<std::shared_ptr<Updater>, std::string> {
            auto options = program_updater_options(std::string(endpoint));
            if (!options) return std::unexpected(std::move(options.error()));
            return make_curl_updater(std::move(*options));
        },
    };
}

UpdatesLoop::UpdatesLoop(App app, std::string endpoint, std::uint64_t interval_secs,
                         UpdatesHooks hooks)
    : m_app(app),
      m_endpoint(std::move(endpoint)),
      m_interval_secs(interval_secs),
      m_hooks(std::move(hooks)) {
    // Each empty hook is filled on its own, so a test may supply only a sleeper and keep the real
    // updater.
    const UpdatesHooks defaults = program_updates_hooks();
    if (!m_hooks.sleep) m_hooks.sleep = defaults.sleep;
    if (!m_hooks.make_updater) m_hooks.make_updater = defaults.make_updater;
}

void UpdatesLoop::first_wait() { m_hooks.sleep(k_update_first_wait); }

void UpdatesLoop::run_pass() {
    // A failed pass is only logged, and the loop goes on to the next one.
    const auto result = fetch_pending_update(m_app, m_hooks.make_updater, m_endpoint);
    if (!result) log_line("update check", one_line(result.error()));
    // The interval follows every check, whatever came of it.
    m_hooks.sleep(std::chrono::seconds(static_cast<std::chrono::seconds::rep>(m_interval_secs)));
}

void UpdatesLoop::run_forever() {
    first_wait();
    for (;;) run_pass();
}

void updates_loop(App app, std::string endpoint, std::uint64_t interval_secs, UpdatesHooks hooks) {
    UpdatesLoop loop(app, std::move(endpoint), interval_secs, std::move(hooks));
    loop.run_forever();
}

std::expected<void, std::string> start_updates_thread(App app, UpdatesPlan plan,
                                                      UpdatesHooks hooks) {
    try {
        // The thread owns copies of app, plan and hooks; mutable lets it move the endpoint and
        // hooks on into updates_loop.
        std::thread thread([app, plan = std::move(plan), hooks = std::move(hooks)]() mutable {
            set_current_thread_name(k_updates_thread_name);
            updates_loop(app, std::move(plan.endpoint), plan.interval_secs, std::move(hooks));
        });
        // Detached, so nothing joins it, and updates_loop never returns.
        thread.detach();
    } catch (const std::system_error&) {
        return std::unexpected("spawn updates thread");
    }
    return {};
}

std::expected<std::optional<UpdatesPlan>, RecordError> prepare_updates(Shell& shell) {
    manage_pending(shell);
    auto config = parse_update_config(builtin_update_config_text());
    if (!config) return std::unexpected(std::move(config.error()));
    return updates_plan(*config);
}

std::expected<void, RecordError> updates_step(App app, UpdatesHooks hooks) {
    // A configuration error goes back for setup to stop on; a missing plan is no error and starts
    // nothing.
    auto plan = prepare_updates(app.shell);
    if (!plan) return std::unexpected(std::move(plan.error()));
    // A thread that cannot be made leaves the program without updates, silently.
    if (*plan) (void)start_updates_thread(app, std::move(**plan), std::move(hooks));
    return {};
}

}  // namespace harnwick
