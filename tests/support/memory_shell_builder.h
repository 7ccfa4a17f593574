#pragma once
// An in-memory ShellBuilder for start-up's tests: it records the services
// and entry points in the order they are handed over, builds a MemoryShell
// (keeping the context it was given), and runs a "loop" that creates the
// context's windows, calls the setup step and then runs the test's own loop
// body. What the shell's services would deliver (a second start, a shortcut
// press, a page's command) goes through the installed entry points.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/shell_builder.h"
#include "tests/support/memory_shell.h"

namespace harnwick::testing {

class MemoryShellBuilder final : public ShellBuilder {
public:
    // The loop's exit code when the setup step returned an error (a real
    // shell ends the process abnormally instead).
    static constexpr int k_setup_failed = -1;

    explicit MemoryShellBuilder(MemoryShell& shell) : m_shell(shell) {}

    // --- what a test sets ---
    // build() fails with `message`, as when a service cannot start.
    void fail_build(std::string message) { m_build_error = std::move(message); }
    // The event loop's body, run after setup; its result is the loop's exit
    // code. Without one the loop ends at once with the code the program gave
    // the shell's exit(), or 0.
    void set_loop(std::function<int()> loop) { m_loop = std::move(loop); }

    // --- what a test reads ---
    // In order: "add_single_instance", "add_autostart --autostart",
    // "add_opener", "add_global_shortcut", "set_setup",
    // "set_window_event_handler", "set_command_dispatcher", "build", "run",
    // "setup", "loop".
    const std::vector<std::string>& calls() const { return m_calls; }
    // The context build() was given; none before.
    const std::optional<AppContext>& context() const { return m_context; }
    std::thread::id build_thread() const { return m_build_thread; }
    // What the setup step returned as its error; none after a success.
    const std::optional<std::string>& setup_error() const { return m_setup_error; }

    // --- what the services and the pages deliver ---
    // The program started again: the running instance's callback.
    void second_start(std::vector<std::string> args, std::string working_folder);
    void shortcut_event(const Shortcut& shortcut, ShortcutState state);
    // A page's command through the installed dispatcher; whether it was handled.
    bool command(std::string_view name, std::string_view args_json, CommandReplyFn reply);

    // --- ShellBuilder ---
    void add_single_instance(SecondInstanceHandler on_second_instance) override;
    void add_autostart(std::vector<std::string> launch_args) override;
    void add_opener() override;
    void add_global_shortcut(ShortcutHandler on_shortcut) override;
    void set_setup(SetupHandler setup) override;
    void set_window_event_handler(WindowEventHandler handler) override;
    void set_command_dispatcher(CommandDispatcher dispatcher) override;
    ShellResult<Shell*> build(AppContext context) override;
    int run() override;

private:
    MemoryShell& m_shell;
    std::vector<std::string> m_calls;
    std::optional<std::string> m_build_error;
    std::function<int()> m_loop;
    SecondInstanceHandler m_second_instance;
    ShortcutHandler m_shortcut;
    SetupHandler m_setup;
    WindowEventHandler m_window_events;
    CommandDispatcher m_dispatcher;
    std::optional<AppContext> m_context;
    std::thread::id m_build_thread;
    std::optional<std::string> m_setup_error;
};

}  // namespace harnwick::testing
