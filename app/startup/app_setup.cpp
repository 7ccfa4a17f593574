#include "app/startup/app_setup.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/base/clock.h"
#include "app/base/log.h"
#include "app/bridge/pairing_token.h"
#include "app/commands/shortcut_commands.h"
#include "app/engine/app_state.h"
#include "app/engine/session_core.h"
#include "app/poll/scheduled_start.h"
#include "app/records/catalog.h"
#include "app/records/settings.h"
#include "app/rules/decision_history.h"
#include "app/startup/process_end.h"
#include "app/store/store.h"
#include "app/store/store_settings.h"
#include "app/surfaces/main_window.h"
#include "app/surfaces/surfaces.h"
#include "app/surfaces/tray.h"

namespace harnwick {

namespace {

std::unexpected<std::string> setup_failed(std::string_view step, std::string_view why) {
    return std::unexpected(fmt::format("{}: {}", step, why));
}

// Everything the running program keeps in memory, read from the store in the
// data folder. Nothing of it is reachable by other code before it is handed
// to the shell, so no lock is taken here.
std::expected<AppState, std::string> load_state(App app) {
    auto folder = app.shell.data_folder();
    if (!folder) return setup_failed("data folder", folder.error().message);
    // Sets an unreadable file aside and starts afresh; any other failure ends
    // the start rather than run without a store.
    auto db = open_store(*folder);
    if (!db) return setup_failed("open the database", db.error().text());

    auto catalog = read_catalog(builtin_catalog_text());
    if (!catalog) {
        fatal_stop(fmt::format("the built-in categories.json is expected to be valid: {}",
                               catalog.error().text()));
    }
    Settings settings = load_settings(*db);

    auto token = ensure_pair_token(*db, app.platform);
    if (!token) return setup_failed("pairing token", token.error());

    OnTaskCache marks = build_decision_cache(ok_or_log_history(load_user_decisions(*db)));
    std::optional<std::string> schedule_fired =
        ok_or_log("schedule", get_setting(*db, k_schedule_fired_key));

    // A session left running by the last process comes back, or is closed as
    // of now when its time is over.
    auto restored = restore_open_session(*db, now_secs());
    if (!restored) return setup_failed("open session", restored.error().text());

    AppState state;
    state.db = std::move(*db);
    state.catalog = std::move(*catalog);
    // Only the copy in memory is normalised; the stored text stays until the
    // next save replaces it.
    state.settings = normalize_settings(std::move(settings));
    state.pair_token = std::move(*token);
    state.on_task_marks = std::move(marks);
    state.schedule_fired = std::move(schedule_fired);
    state.session = std::move(restored->session);
    state.session_focus = restored->session_focus;
    return state;
}

void say_shortcut_taken(std::string_view shortcut) {
    log_line(fmt::format("shortcut {} is taken; leaving it off", shortcut));
}

}  // namespace

bool started_at_login(std::span<const std::string> args) {
    return std::ranges::find(args, k_autostart_arg) != args.end();
}

std::expected<void, std::string> app_setup(App app, std::span<const std::string> args,
                                           const SetupThreads& threads) {
    auto loaded = load_state(app);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // The login rule below goes by what the store gave, not by whatever the
    // threads have made of the state by then.
    const bool session_restored = loaded->session.has_value();
    const bool onboarded = loaded->settings.onboarded;
    const std::string shortcut = loaded->settings.shortcut;
    // From here on every thread and every command finds the state.
    app.shell.kept().state.keep(std::make_shared<AppStateLock>(std::move(*loaded)));

    if (auto tray = setup_tray(app); !tray) return setup_failed("tray", tray.error().message);
    // The first monitor's windows came with the configured ones.
    if (auto made = ensure_surface_windows(app, list_monitors(app).size()); !made) {
        return setup_failed("surface windows", made.error().message);
    }

    if (auto bridge = bridge_step(app, threads.bridge_ports, {}, threads.bridge_body); !bridge) {
        fatal_stop(bridge.error());
    }
    if (auto poll = spawn_poll_thread(app, threads.poll_body); !poll) fatal_stop(poll.error());
    // The shell's fifth service, the updater, is the program's own: its step
    // is this one, which keeps the empty Pending and starts "harnwick-updates"
    // only for a usable https endpoint.
    if (auto updates = updates_step(app, threads.updates); !updates) {
        fatal_stop(fmt::format("the built-in updates.json is expected to be valid: {}",
                               updates.error().text()));
    }

    // The text stays in the settings when it cannot be had, so the pages still
    // show it and setting a shortcut again tries it afresh.
    if (!shortcut.empty() && !register_shortcut(app, "", shortcut)) say_shortcut_taken(shortcut);

    // Started at login after onboarding, with nothing to pick up again: the
    // program waits in the tray. Otherwise the main window stays as shown.
    if (started_at_login(args) && !session_restored && onboarded &&
        app.shell.window_exists(k_main_label)) {
        (void)app.shell.hide_window(k_main_label);
    }
    return {};
}

}  // namespace harnwick
