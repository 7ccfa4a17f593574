#pragma once
// The command behind the main page's "Restart" offer: installs the update the
// updates thread downloaded and verified, then restarts the program.

#include "app/commands/command_result.h"

namespace harnwick {

CommandResult install_update_command(CommandContext context);

}  // namespace harnwick
