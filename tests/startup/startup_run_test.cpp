// Start-up as a desktop layer's main runs it: the in-memory shell builder
// records the services and entry points in the order they are handed over,
// builds the in-memory shell and runs its loop, in which setup runs on a real
// store; the entry points then reach the program as the shell would call
// them. And the thread with its own stack that the context is built on.

#include <gtest/gtest.h>
#include <pthread.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/run_app.h"
#include "app/startup/stack_thread.h"
#include "tests/startup/startup_fixture.h"
#include "tests/support/memory_shell_builder.h"

namespace harnwick {
namespace {

std::size_t own_stack_size() {
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

// What the window-icon loader saw of the thread it was called on.
struct LoaderCall {
    std::thread::id thread;
    std::string name;
    std::size_t stack = 0;
};

class StartupRun : public StartupTest {
protected:
    // The builder makes the configured windows itself.
    StartWorld run_world{false};
    testing::MemoryShellBuilder builder{run_world.shell};
    std::optional<LoaderCall> loader_call;
    WindowIconLoader loader = [this]() -> std::optional<RgbaImage> {
        loader_call =
            LoaderCall{std::this_thread::get_id(), current_thread_name(), own_stack_size()};
        return RgbaImage{1, 1, {1, 2, 3, 4}};
    };

    int run(std::vector<std::string> args = {"harnwick"}) {
        return run_app(builder, run_world.platform, loader, std::move(args), run_world.threads);
    }
};

TEST_F(StartupRun, ConfiguresTheShellInOrderThenBuildsAndRunsIt) {
    builder.set_loop([] { return 7; });
    EXPECT_EQ(run(), 7);

    EXPECT_EQ(builder.calls(),
              (std::vector<std::string>{"add_single_instance", "add_autostart --autostart",
                                        "add_opener", "add_global_shortcut", "set_setup",
                                        "set_window_event_handler", "set_command_dispatcher",
                                        "build", "run", "setup", "loop"}));
    // The context, built on a thread of its own with an 8 MiB stack.
    ASSERT_TRUE(builder.context());
    const AppContext& context = *builder.context();
    std::vector<std::string> labels;
    for (const WindowConfig& w : context.windows) labels.push_back(w.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"main", "nudge", "block"}));
    ASSERT_TRUE(context.pages);
    EXPECT_TRUE(context.pages->lookup("/index.html"));
    ASSERT_TRUE(context.window_icon);
    EXPECT_EQ(context.window_icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    ASSERT_TRUE(loader_call);
    EXPECT_NE(loader_call->thread, builder.build_thread());
    EXPECT_EQ(loader_call->name, "harnwick-start");
    EXPECT_GE(loader_call->stack, k_context_stack_bytes);
    // The shell made the windows, then setup ran on them.
    const auto calls = run_world.shell.calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"create main", "create nudge", "create block",
                                        "data_folder"}));
    EXPECT_TRUE(run_world.state());
    EXPECT_TRUE(run_world.shell.tray());
    EXPECT_EQ(run_world.record->wait_for(2).size(), 2u);
}

// What a user does while the loop runs, through the shell's side.
void use_the_program(testing::MemoryShellBuilder& builder, StartWorld& world) {
    testing::MemoryShell& shell = world.shell;
    // A second start, "--autostart" and all, only brings the main window
    // forward.
    shell.set_visible("main", false);
    shell.clear_calls();
    builder.second_start({"--autostart"}, "/home/user");
    EXPECT_EQ(shell.calls(),
              (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
    EXPECT_TRUE(shell.window("main")->visible);

    // The shortcut: a press opens the task box, a release does nothing.
    shell.clear_events();
    const Shortcut ctrl_alt_l = parse_shortcut_text("Ctrl+Alt+L").value();
    builder.shortcut_event(ctrl_alt_l, ShortcutState::pressed);
    builder.shortcut_event(ctrl_alt_l, ShortcutState::released);
    EXPECT_EQ(shell.events(), (std::vector<testing::RecordedEvent>{{"main", "shortcut", "null"}}));

    // A page's commands.
    std::optional<CommandReply> reply;
    EXPECT_TRUE(builder.command("get_pairing", "{}", [&](CommandReply r) { reply = r; }));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok) << reply->json;
    const auto pairing = nlohmann::json::parse(reply->json);
    EXPECT_EQ(pairing["code"], world.state()->lock()->pair_token);
    EXPECT_FALSE(builder.command("get_everything", "{}", [](CommandReply) {}));

    // Closing a window only hides it.
    EXPECT_FALSE(shell.request_close("main"));
    EXPECT_FALSE(shell.window("main")->visible);

    // Quitting with no session running leaves the loop.
    EXPECT_TRUE(builder.command("quit_app", "{}", [](CommandReply) {}));
}

TEST_F(StartupRun, TheEntryPointsReachTheProgram) {
    builder.set_loop([this] {
        use_the_program(builder, run_world);
        return run_world.shell.exit_code().value_or(99);
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(StartupRun, FatalStopsSayWhatStoppedTheStart) {
    struct Case {
        const char* name;
        std::function<void(testing::MemoryShellBuilder&, StartWorld&)> prepare;
        std::string message;
        std::string last_call;
    };
    const std::vector<Case> cases = {
        {"the shell cannot be built",
         [](testing::MemoryShellBuilder& b, StartWorld&) {
             b.fail_build("single instance refused");
         },
         "error while running Harnwick: single instance refused", "build"},
        {"setup fails",
         [](testing::MemoryShellBuilder&, StartWorld& w) { w.shell.fail("data_folder"); },
         "failed to set up Harnwick: data folder: data_folder failed", "setup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWorld start(false);
        testing::MemoryShellBuilder stopped(start.shell);
        c.prepare(stopped, start);
        std::optional<std::string> message;
        try {
            (void)run_app(stopped, start.platform, {}, {"harnwick"}, start.threads);
        } catch (const FatalStopped& stop) {
            message = stop.message;
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(stopped.calls().back(), c.last_call);
    }
}

TEST(StackThread, RunsTheJobOnAStackOfTheSizeAskedAndWaitsForIt) {
    // Above the usual default of 8 MiB, so that only the asked size passes;
    // the system may hand a larger stack that it kept from an ended thread.
    constexpr std::size_t k_size = std::size_t{16} * 1024 * 1024;
    std::size_t seen = 0;
    std::string name;
    ASSERT_TRUE(run_on_thread_with_stack(k_size, "harnwick-test", [&] {
        seen = own_stack_size();
        name = current_thread_name();
    }));
    EXPECT_GE(seen, k_size);
    EXPECT_EQ(name, "harnwick-test");
}

TEST(StackThread, AStackTheSystemRefusesGivesItsReason) {
    bool ran = false;
    const auto made = run_on_thread_with_stack(1, "harnwick-test", [&] { ran = true; });
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Invalid argument (os error 22)");
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace harnwick
