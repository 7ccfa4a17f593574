#include "tests/pages/harness/harness_dispatcher.h"

#include <utility>

#include "app/commands/command_dispatcher.h"

namespace harnwick::harness {

// The core's own dispatcher, bound to the harness's application handle as
// start-up binds it to the program's.
CommandDispatcher make_harness_dispatcher(App app) {
    return [app](std::string_view name, std::string_view args_json, CommandReplyFn reply) {
        return invoke_handler(app, name, args_json, std::move(reply));
    };
}

}  // namespace harnwick::harness
