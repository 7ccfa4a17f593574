#pragma once
// The body of the command install_update: installs the update the updates
// thread downloaded and verified, then restarts the program.

#include <expected>
#include <string>
#include <string_view>

#include "app/shell.h"

namespace harnwick {

inline constexpr std::string_view k_install_during_session =
    "Finish your session first, then restart to update.";
inline constexpr std::string_view k_no_update_ready = "No update is ready.";
inline constexpr std::string_view k_install_failed_prefix = "Couldn't install the update: ";

// Success means the program was restarted (a real shell does not come back
// from that); the error is the reply for the page. Takes the state lock, then
// the Pending lock, never both, and holds neither while installing; from the
// check that no session runs until the restart, no scheduled session starts.
// The held update is gone afterwards whatever the install's outcome;
// "update_ready" stays as it was.
std::expected<void, std::string> install_update(App app);

}  // namespace harnwick
