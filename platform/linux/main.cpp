// Harnwick on a Linux desktop: the GTK shell, the X11 platform and the
// program's window icon, handed to the core's start-up.

#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/startup/process_end.h"
#include "app/startup/run_app.h"
#include "platform/linux/desktop/linux_platform.h"
#include "platform/linux/shell/gtk_shell_builder.h"
#include "platform/linux/shell/window_icon.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // Made once and never destroyed: the bridge, poll and updates threads that
    // setup starts use both until the process ends.
    auto* builder = new harnwick::linux_shell::GtkShellBuilder();
    auto* platform = new harnwick::LinuxPlatform(harnwick::LinuxDesktop::from_environment());
    const int code = harnwick::run_app(*builder, *platform,
                                       &harnwick::linux_shell::load_window_icon, std::move(args));
    harnwick::end_process(code);
}
