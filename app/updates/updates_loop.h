#pragma once
// The updates thread "harnwick-updates": setup's decision, the thread's
// start and its body, which waits 30 seconds and then, for ever, runs one
// pass (fetch_pending_update) and sleeps the interval. The sleeper and the
// updater are handed in, so a test runs the loop one pass at a time.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/records/json_record.h"
#include "app/shell.h"
#include "app/updates/update_config.h"
#include "app/updates/updater.h"

namespace harnwick {

struct UpdatesHooks {
    // Waits that long; the real loop sleeps the thread.
    std::function<void(std::chrono::seconds)> sleep;
    // Builds the updater for each pass; the real one is the curl updater of
    // the running program.
    MakeUpdater make_updater;
};

// The real sleeper and the program's own updater.
UpdatesHooks program_updates_hooks();

class UpdatesLoop {
public:
    UpdatesLoop(App app, std::string endpoint, std::uint64_t interval_secs, UpdatesHooks hooks);

    // The wait before the first check.
    void first_wait();
    // One check, its log line when it failed, then the interval.
    void run_pass();
    // first_wait(), then passes for ever.
    [[noreturn]] void run_forever();

private:
    App m_app;
    std::string m_endpoint;
    std::uint64_t m_interval_secs;
    UpdatesHooks m_hooks;
};

// Body of the thread "harnwick-updates"; never returns.
[[noreturn]] void updates_loop(App app, std::string endpoint, std::uint64_t interval_secs,
                               UpdatesHooks hooks);

// Starts the detached thread "harnwick-updates" with `plan`. Setup goes on
// without updates when it fails; the error says so for whoever wants to know.
std::expected<void, std::string> start_updates_thread(App app, UpdatesPlan plan,
                                                      UpdatesHooks hooks = program_updates_hooks());

// Setup's updates step up to the decision: hands the shell the empty Pending
// (install_update relies on it being there, thread or not), reads the
// built-in configuration and says whether and with what to start the thread.
// The error is a built-in configuration that does not read: a fatal stop.
std::expected<std::optional<UpdatesPlan>, RecordError> prepare_updates(Shell& shell);

// The whole step: prepare_updates, then the thread when the plan says so.
std::expected<void, RecordError> updates_step(App app,
                                              UpdatesHooks hooks = program_updates_hooks());

}  // namespace harnwick
