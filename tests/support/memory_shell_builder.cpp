/*
 * Implements the in-memory builder. Each ShellBuilder call appends its name to m_calls and keeps
 * the handler it was given. build() stores the context and hands out the wrapped MemoryShell.
 * run() plays start-up in order: it creates the context's windows, calls setup, then runs the
 * test's loop. The delivery methods (second_start, shortcut_event, command) reach the program only
 * through handlers stored earlier, so a test calls them after the matching add_ or set_ call.
 */
#include "tests/support/memory_shell_builder.h"

#include <gtest/gtest.h>

#include <utility>

namespace harnwick::testing {

void MemoryShellBuilder::second_start(std::vector<std::string> args, std::string working_folder) {
    // ASSERT_TRUE returns from this void function when it fails, so a missing handler stops the
    // test here instead of calling an empty std::function.
    ASSERT_TRUE(m_second_instance) << "no single-instance service";
    m_second_instance(std::move(args), std::move(working_folder));
}

void MemoryShellBuilder::shortcut_event(const Shortcut& shortcut, ShortcutState state) {
    ASSERT_TRUE(m_shortcut) << "no global-shortcut service";
    m_shortcut(shortcut, state);
}

bool MemoryShellBuilder::command(std::string_view name, std::string_view args_json,
                                 CommandReplyFn reply) {
    // EXPECT rather than ASSERT, since ASSERT_TRUE only works in void functions; the && then gives
    // false without calling an empty dispatcher.
    EXPECT_TRUE(m_dispatcher) << "no command dispatcher";
    return m_dispatcher && m_dispatcher(name, args_json, std::move(reply));
}

void MemoryShellBuilder::add_single_instance(SecondInstanceHandler on_second_instance) {
    m_calls.emplace_back("add_single_instance");
    m_second_instance = std::move(on_second_instance);
}

void MemoryShellBuilder::add_autostart(std::vector<std::string> launch_args) {
    std::string call = "add_autostart";
    // Arguments follow the name, each after one space: {"--autostart"} records "add_autostart
    // --autostart", and no arguments record the bare name.
    for (const std::string& arg : launch_args) call += " " + arg;
    m_calls.push_back(std::move(call));
}

void MemoryShellBuilder::add_opener() { m_calls.emplace_back("add_opener"); }

void MemoryShellBuilder::add_global_shortcut(ShortcutHandler on_shortcut) {
    m_calls.emplace_back("add_global_shortcut");
    m_shortcut = std::move(on_shortcut);
}

void MemoryShellBuilder::set_setup(SetupHandler setup) {
    m_calls.emplace_back("set_setup");
    m_setup = std::move(setup);
}

void MemoryShellBuilder::set_window_event_handler(WindowEventHandler handler) {
    m_calls.emplace_back("set_window_event_handler");
    m_window_events = std::move(handler);
}

void MemoryShellBuilder::set_command_dispatcher(CommandDispatcher dispatcher) {
    m_calls.emplace_back("set_command_dispatcher");
    m_dispatcher = std::move(dispatcher);
}

ShellResult<Shell*> MemoryShellBuilder::build(AppContext context) {
    m_calls.emplace_back("build");
    m_build_thread = std::this_thread::get_id();
    m_context = std::move(context);
    // The context is kept and "build" recorded even when the build is set to fail.
    if (m_build_error) return std::unexpected(ShellError{*m_build_error});
    // As a real shell, it delivers every window's events to the program.
    if (m_window_events) m_shell.set_window_event_handler(m_window_events);
    return &m_shell;
}

int MemoryShellBuilder::run() {
    m_calls.emplace_back("run");
    // Without an earlier build there is no context and no window is created, but setup and the
    // loop still run.
    if (m_context) {
        for (const WindowConfig& config : m_context->windows) {
            // Created through the recording shell, so these calls appear in its call log; a failed
            // create fails the test but start-up goes on.
            EXPECT_TRUE(m_shell.create_window(config)) << config.label;
        }
    }
    m_calls.emplace_back("setup");
    if (m_setup) {
        if (auto set_up = m_setup(m_shell); !set_up) {
            m_setup_error = set_up.error();
            // Returns before "loop" is recorded, so calls() ends at "setup" and the test's loop
            // body never runs.
            return k_setup_failed;
        }
    }
    m_calls.emplace_back("loop");
    if (m_loop) return m_loop();
    // The code the program passed to the shell's exit(), or 0 when it never called it.
    return m_shell.exit_code().value_or(0);
}

}  // namespace harnwick::testing
