/*
 * Serves the end of onboarding, the pairing record and the login-start switch. Autostart goes
 * straight to the shell's service, never under the state lock. The bodies that read or change the
 * state take the lock, copy or change what they need, and write the reply from a copy.
 */
#include "app/commands/onboarding_commands.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/engine/snapshot.h"
#include "app/records/json_record.h"
#include "app/store/store_settings.h"
#include "app/surfaces/publish.h"

namespace harnwick {

std::string pairing_json(const Pairing& pairing) {
    JsonWriter w;
    write_json(w, pairing);
    return writer_text(std::move(w), RecordTraits<Pairing>::name);
}

std::expected<bool, std::string> change_autostart(App app, bool enabled) {
    // The result of the change itself decides failure. The state read back afterwards decides the
    // value: an enable that succeeds but cannot be read back answers true.
    auto changed = enabled ? app.shell.enable_autostart() : app.shell.disable_autostart();
    if (!changed) {
        return std::unexpected(fmt::format("Couldn't change the startup setting: {}",
                                           changed.error().message));
    }
    return app.shell.is_autostart_enabled().value_or(enabled);
}

CommandResult finish_onboarding(CommandContext context, std::vector<std::string> categories,
                                bool autostart) {
    // Onboarding finishes whatever the autostart service says; the settings
    // view shows the real state later.
    if (autostart) (void)change_autostart(context.app, true);

    // Taken only after the autostart call, so the service is never asked while the lock is held.
    LockedState state = context.state.lock();
    const auto& catalog = state->catalog.categories;
    // Ids the catalog does not list are dropped and known ones keep their order. With a catalog of
    // only "a", ["a","z","a"] becomes ["a","a"].
    std::erase_if(categories, [&](const std::string& id) {
        return std::ranges::none_of(catalog, [&](const Category& c) { return c.id == id; });
    });
    state->settings.blocks.categories = std::move(categories);
    state->settings.onboarded = true;
    // Setting the guide to task lets start_session move it on to the nudge banner once the first
    // session begins.
    state->settings.guide = Guide::task;
    persist_settings(state->db, state->settings);
    // The reply is built from the state as changed here, before publish_tail is handed the lock.
    const Snapshot reply = build_snapshot(*state);
    publish_tail(context.app, state, {});
    return snapshot_reply(reply);
}

CommandResult get_pairing(CommandContext context) {
    Pairing pairing;
    {
        // The lock lives only for this block, so pairing_json writes without holding it.
        const LockedState state = context.state.lock();
        pairing.code = state->pair_token;
        pairing.port = state->bridge_port;
    }
    return pairing_json(pairing);
}

CommandResult get_autostart(CommandContext context) {
    // A service that cannot answer is shown as off.
    return json_bool(context.app.shell.is_autostart_enabled().value_or(false));
}

CommandResult set_autostart(CommandContext context, bool enabled) {
    auto changed = change_autostart(context.app, enabled);
    if (!changed) return refusal(std::move(changed.error()));
    return json_bool(*changed);
}

}  // namespace harnwick
