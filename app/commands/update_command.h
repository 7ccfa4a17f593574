#pragma once
// Installing a downloaded update from the main page's "Restart" offer. It is
// refused while a session runs; with nothing downloaded and verified there is
// nothing to install.

#include "app/commands/command_result.h"

namespace harnwick {

CommandResult install_update(CommandContext context);

}  // namespace harnwick
