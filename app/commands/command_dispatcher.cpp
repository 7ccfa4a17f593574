/*
 * Builds the command table once and routes each page call through it. find_command picks the entry
 * by name, run_command parses the argument object and fetches the shared state from the shell, and
 * the entry's run reads the arguments in table order before calling the body. invoke_handler turns
 * any std::exception from that path into a refusal, so a found command always ends in one reply:
 * the body's JSON text on success, or the error text made into a JSON string.
 */
#include "app/commands/command_dispatcher.h"

#include <exception>
#include <vector>

#include <fmt/format.h>

#include "app/commands/onboarding_commands.h"
#include "app/commands/session_commands.h"
#include "app/commands/settings_commands.h"
#include "app/commands/shortcut_commands.h"
#include "app/commands/surface_commands.h"
#include "app/commands/update_command.h"

namespace harnwick {

namespace {

using namespace arg_kind;

// The table's order is the order find_command scans, and the first entry with a matching name
// wins, so each name must appear only once.
std::vector<CommandEntry> make_table() {
    std::vector<CommandEntry> table;
    table.push_back(command("get_snapshot", get_snapshot));
    // The arguments are listed in the body's parameter order. When "task" is missing, the call
    // fails with the invalid-argument text before "minutes" is even looked at.
    table.push_back(command("start_session", start_session, arg<Text>("task"),
                            arg<OptionalInteger>("minutes"), arg<Boolean>("locked"),
                            arg<OptionalRecord<SessionOptions>>("options")));
    table.push_back(command("end_session", end_session, arg<OptionalText>("confirm")));
    table.push_back(command("toggle_step", toggle_step, arg<Index>("index")));
    table.push_back(command("get_stats", get_stats));
    table.push_back(command("get_task_box", get_task_box));
    table.push_back(command("set_shortcut", set_shortcut, arg<Text>("shortcut")));
    table.push_back(command("install_update", install_update_command));
    table.push_back(command("get_settings", get_settings));
    table.push_back(command("save_settings", save_settings, arg<Record<Settings>>("settings"),
                            arg<OptionalText>("confirm")));
    table.push_back(command("nudge_back", nudge_back));
    table.push_back(command("nudge_for_task", nudge_for_task));
    table.push_back(command("block_back", block_back));
    table.push_back(command("guide_advance", guide_advance));
    table.push_back(command("dismiss_wrap", dismiss_wrap));
    table.push_back(command("save_schedule", save_schedule, arg<Record<Schedule>>("schedule")));
    table.push_back(command("get_pairing", get_pairing));
    table.push_back(command("get_autostart", get_autostart));
    table.push_back(command("set_autostart", set_autostart, arg<Boolean>("enabled")));
    table.push_back(command("finish_onboarding", finish_onboarding, arg<TextList>("categories"),
                            arg<Boolean>("autostart")));
    table.push_back(command("resize_main", resize_main, arg<Number>("width"),
                            arg<Number>("height")));
    table.push_back(command("hide_main", hide_main));
    table.push_back(command("quit_app", quit_app));
    return table;
}

// Linear scan with string_view equality, so names match byte for byte. "Get_Snapshot" finds
// nothing, and the caller then reports the call as unhandled.
const CommandEntry* find_command(std::string_view name) {
    for (const CommandEntry& entry : command_table()) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

CommandResult run_command(App app, const CommandEntry& entry, std::string_view args_json) {
    // The argument object is parsed before the state is checked, so a malformed call is reported
    // as such even while start-up is still under way.
    auto object = parse_argument_object(entry.name, args_json);
    if (!object) return std::unexpected(std::move(object.error()));
    // The local shared_ptr keeps the lock object alive for the whole call, since CommandContext
    // holds only a reference to it.
    const std::shared_ptr<AppStateLock> state = app.shell.kept().state.get();
    // Setup hands the state over before the first page can call; a page that
    // is quicker gets an answer all the same.
    if (!state) return refusal("Harnwick is still starting.");
    return entry.run(CommandContext{app, *state}, *object);
}

}  // namespace

// A function-local static is built on the first call, under the language's one-time
// initialization. The span views it for the rest of the program's run.
std::span<const CommandEntry> command_table() {
    static const std::vector<CommandEntry> table = make_table();
    return table;
}

bool invoke_handler(App app, std::string_view name, std::string_view args_json,
                    const CommandReplyFn& reply) {
    const CommandEntry* entry = find_command(name);
    // An unknown name returns before reply is touched, so the shell can tell an unhandled call
    // from a handled one.
    if (entry == nullptr) return false;
    CommandResult result;
    try {
        // Only std::exception is caught. A throwing body is reported as, for example, "toggle_step
        // failed: <what()>".
        result = run_command(app, *entry, args_json);
    } catch (const std::exception& e) {
        // Nothing may leave the core towards the shell, and the page still
        // waits for its one answer.
        result = refusal(fmt::format("{} failed: {}", entry->name, e.what()));
    }
    if (result) {
        reply(CommandReply{true, std::move(*result)});
    } else {
        // A body's success text is already JSON and goes out as is. An error is plain text and
        // becomes a JSON string, so "Name your task to start." reaches the page quoted.
        reply(CommandReply{false, json_string(result.error())});
    }
    // True whenever the command exists, even when its body refused.
    return true;
}

}  // namespace harnwick
