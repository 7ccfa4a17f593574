#pragma once
// One pass of the updates thread: unless an update is already held, ask the
// updater for a newer release, download and verify it, keep it in Pending
// and tell the pages that a restart will install it.

#include <expected>
#include <string>

#include "app/shell.h"
#include "app/updates/updater.h"

namespace harnwick {

// Success also when an update is already held or there is none; the error is
// the text of the first failing step, and then nothing was kept. Takes the
// Pending lock to look, then to store, then the state lock to set
// "update_ready" and publish; never two of them at once, and none while the
// updater talks to the network.
std::expected<void, std::string> fetch_pending_update(App app, const MakeUpdater& make_updater,
                                                      std::string endpoint);

}  // namespace harnwick
