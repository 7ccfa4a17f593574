#pragma once
// The process's main routine, shared by every desktop layer: the shell's
// services in their order, the program's entry points, the application
// context built on a thread with a large stack, the build (where a second
// start hands over and exits) and the event loop. The desktop layer's main
// supplies the shell builder, the platform and the window-icon loader.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "app/platform.h"
#include "app/shell_builder.h"
#include "app/startup/app_setup.h"

namespace harnwick {

// The context is built with the page store's tables and the window icon on a
// stack of its own this size, whatever the main thread was given.
inline constexpr std::size_t k_context_stack_bytes = std::size_t{8} * 1024 * 1024;
inline constexpr std::string_view k_context_thread_name = "harnwick-start";

// The window icon the desktop finds for the program (none when it cannot);
// called once, on the context thread.
using WindowIconLoader = std::function<std::optional<RgbaImage>()>;

// The application context with the built-in pages and the loader's icon,
// built on a thread with a k_context_stack_bytes stack; a thread that cannot
// be made is a fatal stop.
AppContext build_context_on_own_thread(const WindowIconLoader& load_window_icon);

// Configures `builder`, builds the context and the application and runs the
// event loop; returns the loop's exit code, with which the caller ends the
// process through end_process (app/startup/process_end.h): the threads that
// setup started still use `platform` and the builder's shell, which must
// therefore never be destroyed. `args` are the process's arguments, the
// program's path first. A shell that cannot be built and a setup that fails
// are fatal stops; a second start of the program ends with status 0 inside
// the builder's build.
int run_app(ShellBuilder& builder, Platform& platform, const WindowIconLoader& load_window_icon,
            std::vector<std::string> args, SetupThreads threads = {});

}  // namespace harnwick
