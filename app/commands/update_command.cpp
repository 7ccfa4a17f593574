#include "app/commands/update_command.h"

#include "app/updates/install_update.h"

namespace harnwick {

CommandResult install_update_command(CommandContext context) {
    auto installed = install_update(context.app);
    if (!installed) return refusal(std::move(installed.error()));
    // A real shell does not come back from the restart; a test shell does.
    return null_reply();
}

}  // namespace harnwick
