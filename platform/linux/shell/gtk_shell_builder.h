#pragma once
// The ShellBuilder of the Linux desktop: it records the services in the order
// start-up adds them and the program's entry points, and `build` starts the
// services in that order on a GtkShell. The single-instance service comes
// first and needs no display: a second start hands over and exits with
// status 0 before GTK is even initialised.

#include <memory>
#include <string>
#include <vector>

#include "app/shell_builder.h"

namespace harnwick::linux_shell {

class GtkShell;
class SingleInstance;

class GtkShellBuilder final : public ShellBuilder {
public:
    GtkShellBuilder();
    ~GtkShellBuilder() override;

    void add_single_instance(SecondInstanceHandler on_second_instance) override;
    void add_autostart(std::vector<std::string> launch_args) override;
    void add_opener() override;
    void add_global_shortcut(ShortcutHandler on_shortcut) override;

    void set_setup(SetupHandler setup) override;
    void set_window_event_handler(WindowEventHandler handler) override;
    void set_command_dispatcher(CommandDispatcher dispatcher) override;

    ShellResult<Shell*> build(AppContext context) override;
    int run() override;

    // The shell after `build`; null before.
    GtkShell* shell() const { return m_shell.get(); }

private:
    enum class Service { single_instance, autostart, opener, global_shortcut };

    std::vector<Service> m_services;
    SecondInstanceHandler m_on_second_instance;
    std::vector<std::string> m_autostart_args;
    ShortcutHandler m_on_shortcut;
    SetupHandler m_setup;
    WindowEventHandler m_window_handler;
    CommandDispatcher m_dispatcher;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<GtkShell> m_shell;
};

}  // namespace harnwick::linux_shell
