/*
 * Starts programs for desktop tests by fork and exec, wiring optional pipes and a log file onto
 * chosen descriptors, and tracks each child until it is reaped. A ChildProcess owns its pid and
 * the parent ends of its pipes. wait caches the decoded status, so later calls and running, stop
 * and kill_now all see the same end. stop and kill_now signal the child's whole process group.
 * run_tool builds on these with read_some to collect a tool's standard output until end of stream
 * or a deadline.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace harnwick::desktop_test {

namespace {

using Clock = std::chrono::steady_clock;

// Maps a waitpid status to a shell-style code: the exit code for a normal end, 128 plus the signal
// for a killed child (SIGKILL, 9, gives 137), and -1 otherwise.
int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

Environment environment_with(const Environment& changes) {
    Environment out;
    // Entries without '=' are skipped; if a name appears twice, the later entry wins.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos) out[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        // An empty value erases the name, so this function cannot set a variable to the empty
        // string.
        if (value.empty()) {
            out.erase(name);
        } else {
            out[name] = value;
        }
    }
    return out;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildOptions options) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int extra[2] = {-1, -1};
    // Every pipe is made close-on-exec so that the child keeps only the ends moved onto its
    // descriptors below.
    if (options.pipe_stdin && ::pipe2(in, O_CLOEXEC) != 0) return;
    if (options.pipe_stdout && ::pipe2(out, O_CLOEXEC) != 0) return;
    if (options.pipe_fd && ::pipe2(extra, O_CLOEXEC) != 0) return;

    std::vector<char*> args;
    // The pointers refer into argv and env_text, which live until the constructor returns, so they
    // are still valid in the child copied by fork.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text;
    for (const auto& [name, value] : options.environment) env_text.push_back(name + "=" + value);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    // When the log cannot be opened, log_fd is -1 and the child keeps the test's own standard
    // output and error.
    const int log_fd = options.log_path.empty()
        ? -1
        : ::open(options.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    // Forked rather than spawned: the child asks to be killed when the test
    // dies, so that a crashed test leaves no X server or bus behind. Only
    // async-signal-safe calls run between fork and exec.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);  // its own group, so that stopping it stops what it started
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before PR_SET_PDEATHSIG took effect, the child has already been
        // reparented and no signal will come, so it ends at once.
        if (::getppid() != parent) ::_exit(127);
        // dup2 onto itself would keep the close-on-exec flag.
        const auto give = [](int from, int to) {
            if (from == to) {
                ::fcntl(to, F_SETFD, 0);
            } else {
                ::dup2(from, to);
            }
        };
        if (options.pipe_stdin) give(in[0], 0);
        // Standard output goes to the pipe when piped, else to the log; standard error goes to the
        // log whenever one is open.
        if (options.pipe_stdout) {
            give(out[1], 1);
        } else if (log_fd >= 0) {
            ::dup2(log_fd, 1);
        }
        if (options.pipe_fd) give(extra[1], *options.pipe_fd);
        if (log_fd >= 0) give(log_fd, 2);
        ::execvpe(args[0], args.data(), env.data());
        ::_exit(127);
    }
    // errno is captured before the closes below can change it.
    const int failed = pid < 0 ? errno : 0;
    // The parent closes the child's ends, so a reader of a pipe sees end of stream once every
    // process holding the write end has closed it.
    if (log_fd >= 0) ::close(log_fd);
    if (options.pipe_stdin) ::close(in[0]);
    if (options.pipe_stdout) ::close(out[1]);
    if (options.pipe_fd) ::close(extra[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    m_extra = extra[0];
    // On a failed fork m_pid stays -1, so started() is false and the object holds no descriptors.
    if (failed != 0) {
        close_pipes();
        return;
    }
    m_pid = pid;
}

ChildProcess::~ChildProcess() {
    stop();
    close_pipes();
}

// Members start at their defaults, so the assignment's stop and close_pipes have nothing to
// release.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
    *this = std::move(other);
}

// Whatever this object held is stopped and closed before it takes the other's child. The other is
// left with no pid and -1 descriptors, so its destructor does nothing.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this == &other) return *this;
    stop();
    close_pipes();
    m_pid = std::exchange(other.m_pid, -1);
    m_stdin = std::exchange(other.m_stdin, -1);
    m_stdout = std::exchange(other.m_stdout, -1);
    m_extra = std::exchange(other.m_extra, -1);
    m_status = std::exchange(other.m_status, std::nullopt);
    return *this;
}

void ChildProcess::close_pipes() {
    for (int* fd : {&m_stdin, &m_stdout, &m_extra}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Polls with WNOHANG every 5 ms until the child is reaped or the deadline passes; a timeout of
// zero checks once. After a reap, the status is cached and returned by every later call.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (m_status) return m_status;
    if (m_pid <= 0) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = ::waitpid(m_pid, &raw, WNOHANG);
        if (done == m_pid) {
            m_status = decode_status(raw);
            return m_status;
        }
        // Errors other than an interrupted call, such as a child already reaped elsewhere, give no
        // status.
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ChildProcess::running() {
    // The wait here also reaps a child that has ended.
    return m_pid > 0 && !wait(std::chrono::milliseconds(0));
}

// The negative pid addresses the process group the child made with setpgid, so programs it started
// get the signal too. Without an end after 3 seconds, it falls back to kill_now.
void ChildProcess::stop() {
    if (m_pid <= 0 || m_status) return;
    ::kill(-m_pid, SIGTERM);
    if (!wait(std::chrono::seconds(3))) kill_now();
}

void ChildProcess::kill_now() {
    if (m_pid <= 0 || m_status) return;
    ::kill(-m_pid, SIGKILL);
    (void)wait(std::chrono::seconds(10));
}

// Returns true on timeout or a poll error. Only a read of zero bytes, or a failing read other than
// EINTR, reports the end.
bool read_some(int fd, std::string& into, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return true;
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0) return n < 0 && errno == EINTR;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

ToolResult run_tool(const std::vector<std::string>& argv, const Environment& environment,
                    std::chrono::milliseconds timeout) {
    // Only standard output is piped; standard input and standard error stay the test's own.
    ChildProcess child(argv, ChildOptions{environment, false, true, std::nullopt, {}});
    ToolResult result;
    if (!child.started()) return result;
    const auto deadline = Clock::now() + timeout;
    // Reads in 50 ms slices until end of stream or the deadline.
    while (Clock::now() < deadline) {
        if (!read_some(child.stdout_fd(), result.output, std::chrono::milliseconds(50))) break;
    }
    // The wait uses what is left of the same deadline, clamped at zero. A tool still running then
    // is killed, and result.status stays -1.
    if (auto status = child.wait(std::chrono::milliseconds(
            std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())))) {
        result.status = *status;
    } else {
        child.kill_now();
    }
    return result;
}

}  // namespace harnwick::desktop_test
