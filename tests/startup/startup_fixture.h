#pragma once
// A start of the program in memory: the in-memory shell with the windows the
// shell makes before setup and a data folder in a fresh temporary folder
// (where setup opens a real store), the scripted platform, a fixed clock, and
// setup's threads started for real but with bodies that only record how they
// were started and end at once, so that nothing runs on after a test. A
// fatal stop throws FatalStopped instead of ending the test program.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "app/engine/app_state.h"
#include "app/startup/app_setup.h"
#include "app/startup/process_end.h"
#include "app/store/store.h"
#include "tests/support/memory_shell.h"
#include "tests/support/patience.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace harnwick {

struct FatalStopped {
    std::string message;
};

// While it lives, a fatal stop throws FatalStopped with its message.
class FatalStopCatcher {
public:
    FatalStopCatcher() : m_previous(set_fatal_stop_hook(&FatalStopCatcher::stop)) {}
    ~FatalStopCatcher() { set_fatal_stop_hook(m_previous); }
    FatalStopCatcher(const FatalStopCatcher&) = delete;
    FatalStopCatcher& operator=(const FatalStopCatcher&) = delete;

private:
    [[noreturn]] static void stop(std::string_view message) {
        throw FatalStopped{std::string(message)};
    }
    FatalStopHook m_previous;
};

// How one of setup's threads was started, as its body saw it.
struct StartedThread {
    std::string name;
    const Shell* shell = nullptr;
    std::optional<std::uint16_t> server_port;  // the bridge's bound server
};

// The bodies' record, shared with them. They touch nothing else (the shell's
// address is only kept), so a body that runs late harms no later test.
class ThreadRecord {
public:
    void add(StartedThread started) {
        std::lock_guard lock(m_mutex);
        m_started.push_back(std::move(started));
        m_changed.notify_all();
    }
    // The threads started so far, after waiting up to a minute (stretched by
    // the tests' patience) for `count`.
    std::vector<StartedThread> wait_for(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, testing::patient(std::chrono::minutes(1)),
                           [&] { return m_started.size() >= count; });
        return m_started;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<StartedThread> m_started;
};

inline std::string current_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Bodies that record and return; the bridge listens on a port the system
// picks, so tests can run side by side with each other and with a program.
inline SetupThreads recording_threads(const std::shared_ptr<ThreadRecord>& record) {
    SetupThreads threads;
    threads.bridge_ports = {0};
    threads.bridge_body = [record](std::unique_ptr<HttpServer> server, App app) {
        record->add({current_thread_name(), &app.shell, server->port()});
    };
    threads.poll_body = [record](App app) {
        record->add({current_thread_name(), &app.shell, std::nullopt});
    };
    return threads;
}

// One start of the program: its own temporary folder, shell, platform and
// thread record, so that a table of cases can make a fresh one per case.
class StartWorld {
public:
    // With the windows the shell makes before setup, unless a test leaves
    // that to a shell builder.
    explicit StartWorld(bool configured_windows = true) {
        shell.set_data_folder(data_folder());
        shell.set_monitors({{1.0, 0, 0, 1920, 1080}});
        if (configured_windows) shell.add_configured_windows();
    }

    std::filesystem::path data_folder() const { return m_folder / "com.harnwick.app"; }
    std::filesystem::path database_path() const { return data_folder() / k_database_file_name; }

    // The store as the last run of the program left it, for a test to fill
    // before setup opens it.
    Store previous_run_store() {
        auto db = open_store(data_folder());
        EXPECT_TRUE(db) << db.error().text();
        return db ? std::move(*db) : Store{};
    }

    // Setup as the shell calls it, with the process's arguments.
    std::expected<void, std::string> setup(std::vector<std::string> args = {"harnwick"}) {
        return app_setup(app, args, threads);
    }

    // The state setup handed to the shell; null before.
    std::shared_ptr<AppStateLock> state() { return shell.kept().state.get(); }

private:
    testing::TempDir m_folder;

public:
    testing::MemoryShell shell;
    testing::ScriptedPlatform platform;
    App app{shell, platform};
    std::shared_ptr<ThreadRecord> record = std::make_shared<ThreadRecord>();
    SetupThreads threads = recording_threads(record);
};

class StartupTest : public ::testing::Test {
protected:
    // 15 December 2026, around noon UTC.
    static constexpr std::int64_t k_now = 1'797'336'000;

    ManualClock clock{k_now};
    FatalStopCatcher fatal_stops;
    StartWorld world;
};

}  // namespace harnwick
