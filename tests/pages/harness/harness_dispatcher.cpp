#include "tests/pages/harness/harness_dispatcher.h"

namespace harnwick::harness {

// Until the core's dispatcher is linked here, no name is a command: every
// call fails with the shell's unknown-command text, as it would for a name
// the dispatcher does not know. The harness records every call either way.
CommandDispatcher make_harness_dispatcher(App) {
    return [](std::string_view, std::string_view, CommandReplyFn) { return false; };
}

}  // namespace harnwick::harness
