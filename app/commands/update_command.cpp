#include "app/commands/update_command.h"

namespace harnwick {

CommandResult install_update(CommandContext context) {
    {
        const LockedState state = context.state.lock();
        if (state->session) return refusal("Finish your session first, then restart to update.");
    }
    // Nothing downloads updates yet, so none is ever held.
    return refusal("No update is ready.");
}

}  // namespace harnwick
