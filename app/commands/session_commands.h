#pragma once
// The commands that start, end and follow a focus session from the main
// page, the read-only state record and progress figures, and the setup
// view's earlier tasks. The engine starts and ends the session; these bodies
// clean the page's input first and gate an early end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/commands/command_result.h"
#include "app/records/json_record.h"
#include "app/records/session_options.h"

namespace harnwick {

// The setup view's memory: the newest task, up to 8 earlier ones and the
// executables recently in front.
struct TaskBox {
    std::optional<std::string> last_task;
    std::vector<std::string> recent_tasks;
    std::vector<std::string> recent_apps;
    bool operator==(const TaskBox&) const = default;
};

template <>
struct RecordTraits<TaskBox> {
    static constexpr std::string_view name = "task box";
    static constexpr auto fields = std::tuple{
        field("last_task", &TaskBox::last_task, WhenMissing::none),
        field("recent_tasks", &TaskBox::recent_tasks),
        field("recent_apps", &TaskBox::recent_apps),
    };
    static TaskBox base() { return {}; }
};

// {"last_task":..,"recent_tasks":[..],"recent_apps":[..]}, "last_task" null when none.
std::string task_box_json(const TaskBox& box);

CommandResult get_snapshot(CommandContext context);
CommandResult get_stats(CommandContext context);
CommandResult start_session(CommandContext context, std::string task,
                            std::optional<std::int64_t> minutes, bool locked,
                            std::optional<SessionOptions> options);
CommandResult end_session(CommandContext context, std::optional<std::string> confirm);
CommandResult toggle_step(CommandContext context, std::uint64_t index);
CommandResult get_task_box(CommandContext context);

}  // namespace harnwick
