#pragma once
// The real core behind the harness's pages: a store in a fresh folder, the
// built-in catalog, the in-memory shell with the three configured windows and
// the tray, the scripted platform, a manual clock and the program's command
// dispatcher. Everything here runs on the harness's main thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/base/clock.h"
#include "app/command_call.h"
#include "app/engine/app_state.h"
#include "app/poll/poll_loop.h"
#include "app/shell.h"
#include "tests/support/memory_shell.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace harnwick::harness {

// One command call as the pages made it, and how it ended.
struct RecordedCall {
    std::string name;
    std::string args_json;
    bool handled = false;
    std::optional<CommandReply> reply;  // none while it is pending
};

class HarnessWorld {
public:
    // Fails with a message when the store cannot be set up.
    static std::expected<std::unique_ptr<HarnessWorld>, std::string> create();
    ~HarnessWorld();

    // Hands the call to the dispatcher; `reply` gets the command's reply, or
    // the shell's unknown-command failure when the dispatcher does not take it.
    // Replies may come from any thread.
    void invoke(std::string name, std::string args_json, CommandReplyFn reply);
    std::vector<RecordedCall> calls() const;

    // Runs `count` poll rounds: each waits one period on the manual clock,
    // posts the surfaces job every fourth round, and runs the tick. With
    // `late_secs`, each round comes that much later than its period, as on a
    // busy machine, so that long stretches of a day take fewer rounds.
    void run_rounds(int count, std::int64_t late_secs = 0);

    // The updates thread's pass with an updater that offers `version`: the
    // real download, hold and publish. Installing it later fails with
    // `install_error` when one is given, else succeeds (and restarts).
    std::expected<void, std::string> offer_update(std::string version,
                                                  std::optional<std::string> install_error);
    std::uint64_t rounds() const { return m_loop->rounds(); }

    testing::MemoryShell& shell() { return m_shell; }
    testing::ScriptedPlatform& platform() { return m_platform; }
    ManualClock& clock() { return m_clock; }
    App app() { return App{m_shell, m_platform}; }

private:
    HarnessWorld();

    testing::TempDir m_folder;
    ManualClock m_clock;
    testing::MemoryShell m_shell;
    testing::ScriptedPlatform m_platform;
    std::shared_ptr<AppStateLock> m_state;
    CommandDispatcher m_dispatcher;
    std::unique_ptr<PollLoop> m_loop;
    struct CallLog {
        std::mutex mutex;
        std::vector<RecordedCall> calls;
    };
    // Shared with replies still to come, which may arrive on another thread.
    std::shared_ptr<CallLog> m_log = std::make_shared<CallLog>();
};

}  // namespace harnwick::harness
