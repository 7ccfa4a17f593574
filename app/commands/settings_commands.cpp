/*
 * Serves the settings view and the saving of settings and schedule. save_settings normalizes the
 * page's settings into a candidate and compares it with the current settings through
 * loosens_blocks. Only a loosening candidate meets the gates: first the session lock, which
 * refuses outright, then the stop phrase. save_schedule normalizes, stores and answers with the
 * stored form.
 */
#include "app/commands/settings_commands.h"

#include <algorithm>

#include "app/base/clock.h"
#include "app/base/unicode_text.h"
#include "app/engine/stop_phrase.h"
#include "app/records/json_record.h"
#include "app/store/store_settings.h"
#include "app/surfaces/publish.h"

namespace harnwick {

namespace {

// Exact byte comparison; normalizing is left to the caller.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::ranges::find(list, item) != list.end();
}

// Whether an item of `from` is missing from `to`.
bool drops_any(const std::vector<std::string>& from, const std::vector<std::string>& to) {
    // An empty `from` never drops anything, and order and duplicates are ignored. From [a,b] to
    // [b] drops a; from [a] to [a,c] does not.
    return std::ranges::any_of(from, [&](const std::string& item) { return !contains(to, item); });
}

}  // namespace

std::string settings_view_json(const SettingsView& view) {
    JsonWriter w;
    write_json(w, view);
    return writer_text(std::move(w), RecordTraits<SettingsView>::name);
}

std::vector<std::string> normalize_entries(const std::vector<std::string>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    // " Example.COM " becomes "example.com", so a change of case or spacing alone is not counted
    // as removing a custom entry.
    for (const std::string& entry : entries) out.push_back(lowercase_full(trim_white_space(entry)));
    return out;
}

bool loosens_blocks(const Settings& current, const Settings& candidate) {
    // Categories are compared as stored, custom entries only after normalizing. Any change to the
    // nudge or idle delay counts, shortening as well as lengthening.
    return drops_any(current.blocks.categories, candidate.blocks.categories) ||
           drops_any(normalize_entries(current.blocks.custom),
                     normalize_entries(candidate.blocks.custom)) ||
           current.nudge_after_secs != candidate.nudge_after_secs ||
           current.idle_after_secs != candidate.idle_after_secs ||
           (current.blocked_app_action == BlockedAppAction::close &&
            candidate.blocked_app_action == BlockedAppAction::minimize) ||
           (!current.count_media_active && candidate.count_media_active);
}

CommandResult get_settings(CommandContext context) {
    SettingsView view;
    {
        const LockedState state = context.state.lock();
        view.settings = state->settings;
        view.categories.reserve(state->catalog.categories.size());
        for (const Category& category : state->catalog.categories) {
            view.categories.push_back(CategoryLabel{category.id, category.label});
        }
        // Uses the same test as save_settings' lock gate, so the view shows locked exactly when a
        // loosening save would be refused outright.
        view.locked = locked_before_end(*state, now_secs());
    }
    return settings_view_json(view);
}

CommandResult save_settings(CommandContext context, Settings settings,
                            std::optional<std::string> confirm) {
    LockedState state = context.state.lock();
    Settings& current = state->settings;
    // These three belong to their own commands; a page cannot change them here.
    settings.shortcut = current.shortcut;
    settings.onboarded = current.onboarded;
    settings.guide = current.guide;
    // Normalized only after the three fields are put back, so the loosening check compares like
    // with like.
    Settings candidate = normalize_settings(std::move(settings));

    // A change that only adds blocks skips both gates and needs no confirm. A loosening one is
    // refused during the lock even with the right sentence.
    if (loosens_blocks(current, candidate)) {
        if (locked_before_end(*state, now_secs())) {
            return refusal(
                "Blocks are locked until this session ends. You can add blocks, not remove them.");
        }
        if (auto passed = check_stop_phrase(*state, confirm); !passed) {
            return refusal(std::move(passed.error()));
        }
    }
    // current refers into the state, so this replaces the live settings as a whole before they are
    // persisted.
    current = std::move(candidate);
    persist_settings(state->db, current);
    return null_reply();
}

CommandResult save_schedule(CommandContext context, Schedule schedule) {
    LockedState state = context.state.lock();
    // The page's schedule is normalized before it is stored, and the reply is the stored form, so
    // the page sees what normalizing kept.
    state->settings.schedule = normalize_schedule(std::move(schedule));
    persist_settings(state->db, state->settings);
    // The copy is taken while the lock is still held, so the reply is written without touching the
    // state after publish_tail.
    const Schedule stored = state->settings.schedule;
    publish_tail(context.app, state, {});
    JsonWriter w;
    write_json(w, stored);
    return writer_text(std::move(w), "schedule");
}

}  // namespace harnwick
