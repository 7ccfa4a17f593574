#pragma once
// Real programs started by the tests: X servers, the window manager, the
// session bus, the X clients and players a desktop test observes, the shell's
// probe; the updater's release server and the signing tools. Each child runs in a process group of its own, which stop() ends as
// a whole, and is killed by the kernel when the thread that started it ends,
// so a test that crashes leaves no server behind. Start children from the
// test's main thread.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harnwick::testing {

using Environment = std::map<std::string, std::string>;

// This process's environment with `changes` applied; an empty value removes
// the variable.
Environment environment_with(const Environment& changes);

struct ChildOptions {
    // The child's whole environment; this process's when none.
    std::optional<Environment> environment{};
    bool pipe_stdin = false;
    // Standard input from /dev/null rather than this process's, for a tool
    // that would otherwise wait for the terminal.
    bool null_stdin = false;
    bool pipe_stdout = false;
    // An extra pipe whose write end the child has as this descriptor, for a
    // server that announces itself on it.
    std::optional<int> pipe_fd{};
    // Where its standard error, and its standard output unless piped, go
    // (appended; "/dev/null" silences it); the test's own when empty.
    std::string log_path{};
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // stop()

    // argv[0] is looked up on PATH unless it holds a '/'.
    static std::expected<ChildProcess, std::string> spawn(const std::vector<std::string>& argv,
                                                          const ChildOptions& options = {});

    pid_t pid() const { return m_pid; }
    // The parent's ends of the pipes asked for; -1 otherwise.
    int stdin_fd() const { return m_stdin; }
    int stdout_fd() const { return m_stdout; }
    int extra_fd() const { return m_extra; }

    // The exit status (128 + the signal for a killed child) once it ends
    // within `timeout` (stretched by the tests' patience); none while it
    // still runs.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // The same by a point in time already fixed, which is not stretched.
    std::optional<int> wait_by(std::chrono::steady_clock::time_point deadline);
    // Whether it still runs (an ended child is reaped here).
    bool running();
    // SIGSTOP, as to a program that hangs; true once the kernel reports the
    // whole process stopped (a signal alone may still find it answering)
    // within `timeout`, stretched by the tests' patience.
    bool suspend(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    void resume();  // SIGCONT
    // SIGTERM to its group (and SIGCONT, which a stopped child needs to act
    // on it), SIGKILL after a grace period; reaped.
    void stop();
    // SIGKILL to its group at once; reaped.
    void kill_now();

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    void close_pipes();

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_extra = -1;
    std::optional<int> m_status;
};

struct CommandResult {
    int status = -1;
    std::string out;  // standard output; standard error is dropped
};

// Runs a command in this process's environment to its end and gives its
// status and output; a failure when it cannot be started or runs longer than
// `timeout`, stretched by the tests' patience (it is then killed).
std::expected<CommandResult, std::string> run_command(
    const std::vector<std::string>& argv,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Asks `ready` every 10 ms until it says yes or `timeout`, stretched by the
// tests' patience (tests/support/patience.h), passes.
bool wait_until(const std::function<bool()>& ready,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Appends what is there on `fd` within `timeout` to `into`; false at the end
// of the stream.
bool read_some(int fd, std::string& into, std::chrono::milliseconds timeout);

}  // namespace harnwick::testing
