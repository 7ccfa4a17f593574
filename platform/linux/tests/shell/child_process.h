#pragma once
// A program started by a desktop test: its own environment, optional pipes
// to its standard input and from its standard output, and an end when the
// object goes (terminated, then killed, and always reaped) or when the
// thread that started it ends.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harnwick::desktop_test {

using Environment = std::map<std::string, std::string>;

// This process's environment with `changes` applied; an empty value removes
// the variable.
Environment environment_with(const Environment& changes);

struct ChildOptions {
    Environment environment;  // the whole environment of the child
    bool pipe_stdin = false;
    bool pipe_stdout = false;
    // An extra pipe whose write end the child has as this descriptor.
    std::optional<int> pipe_fd;
    // Where its standard error, and its standard output when that is not
    // piped, go (appended); the test's own when empty.
    std::string log_path;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const std::vector<std::string>& argv, ChildOptions options);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    int stdin_fd() const { return m_stdin; }
    int stdout_fd() const { return m_stdout; }
    int extra_fd() const { return m_extra; }

    // The exit status once the child ended within `timeout` (128 + signal
    // for a killed child); none while it runs.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    // SIGTERM, a grace period, SIGKILL; reaped.
    void stop();
    void kill_now();

private:
    void close_pipes();
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_extra = -1;
    std::optional<int> m_status;
};

struct ToolResult {
    int status = -1;
    std::string output;  // standard output
};

// Runs a tool to its end and gives its status and output; a tool that runs
// past `timeout` is killed.
ToolResult run_tool(const std::vector<std::string>& argv, const Environment& environment,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Reads what is there on `fd` within `timeout`, appending to `into`; false at
// the end of the stream.
bool read_some(int fd, std::string& into, std::chrono::milliseconds timeout);

}  // namespace harnwick::desktop_test
