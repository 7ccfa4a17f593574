#pragma once
// Real programs started by tests: X servers, window managers, buses, and the
// X clients and players a test observes. Each child runs in a process group of
// its own and is sent SIGTERM when the thread that started it ends, so a test
// run that crashes leaves no server behind.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harnwick::testing {

class ChildProcess {
public:
    struct Options {
        bool quiet = false;         // standard error, and output unless given, to /dev/null
        int stdout_fd = -1;         // the child's standard output, when given
        int fd3 = -1;               // handed to the child as its descriptor 3
        std::vector<std::string> env;  // NAME=VALUE added to (or replacing in) ours
    };

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // stop()

    // argv[0] is looked up on PATH unless it holds a '/'.
    static std::expected<ChildProcess, std::string> spawn(const std::vector<std::string>& argv,
                                                          const Options& options);
    static std::expected<ChildProcess, std::string> spawn(const std::vector<std::string>& argv) {
        return spawn(argv, Options{});
    }

    pid_t pid() const { return m_pid; }
    // Whether it still runs (an ended child is reaped here).
    bool running();
    // The exit status (128 + the signal for a killed child) once it ends
    // within `timeout`; none while it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    void send_signal(int signal);
    // SIGTERM to its group, then SIGKILL after `grace`; reaps it.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct CommandResult {
    int status = -1;
    std::string out;  // standard output; standard error is dropped
};

// Runs a command to its end and gives its status and output; a failure when it
// cannot be started or runs longer than `timeout` (it is then killed).
std::expected<CommandResult, std::string> run_command(
    const std::vector<std::string>& argv,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Asks `ready` every 10 ms until it says yes or `timeout` passes.
bool wait_until(const std::function<bool()>& ready,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Reads from `fd` up to the first newline (not included), for servers that
// announce themselves on a pipe; none when `child` ends or `timeout` passes first.
std::optional<std::string> read_line(int fd, ChildProcess& child,
                                     std::chrono::milliseconds timeout);

}  // namespace harnwick::testing
