#pragma once
// How start-up configures a desktop shell before its event loop runs: the
// services in the order start-up adds them, the program's entry points, the
// build that starts the services (where a second start hands over to the
// running instance and exits), and the event loop. Each desktop layer
// supplies one builder; the order and the entry points belong to the core.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/command_call.h"
#include "app/shell.h"
#include "app/shortcut.h"

namespace harnwick {

// Called on the running instance, on its main thread, when the program is
// started again; the new process has handed over its arguments (without the
// program path) and working folder and exited with status 0.
using SecondInstanceHandler =
    std::function<void(std::vector<std::string> args, std::string working_folder)>;

// The setup step: called once on the main thread when the loop is ready and
// the configured windows exist. Start-up's step makes the fatal stop of a
// failed setup itself, so that every shell ends with the same message; a
// shell still ends the process abnormally on any error it is handed.
using SetupHandler = std::function<std::expected<void, std::string>(Shell& shell)>;

class ShellBuilder {
public:
    virtual ~ShellBuilder() = default;

    // The services, added in the order they are to start.
    virtual void add_single_instance(SecondInstanceHandler on_second_instance) = 0;
    virtual void add_autostart(std::vector<std::string> launch_args) = 0;
    virtual void add_opener() = 0;
    virtual void add_global_shortcut(ShortcutHandler on_shortcut) = 0;

    // The program's entry points.
    virtual void set_setup(SetupHandler setup) = 0;
    virtual void set_window_event_handler(WindowEventHandler handler) = 0;
    virtual void set_command_dispatcher(CommandDispatcher dispatcher) = 0;

    // Builds the application from the context and starts the services in
    // their order. A second start of the program hands over and exits with
    // status 0 in here, before any window exists. The shell stays owned by
    // the builder for the life of the process.
    virtual ShellResult<Shell*> build(AppContext context) = 0;

    // Runs the event loop until the program leaves it; returns the exit code.
    // Creates the context's windows, then calls the setup step.
    virtual int run() = 0;
};

}  // namespace harnwick
