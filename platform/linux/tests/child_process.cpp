/*
 * Starts, watches and stops test helper processes with fork and execve. spawn resolves the program
 * on PATH and builds argv and the merged environment before forking. In the child it sets up a
 * process group of its own, a parent-death SIGTERM and the requested descriptors. A ChildProcess
 * owns its pid: running and wait_for reap the child and cache its status, and stop signals the
 * whole group and reaps it. The destructor and move assignment call stop. run_command, wait_until
 * and read_line add timed, polling waits on top of these.
 */
#include "platform/linux/tests/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace harnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A name that contains a slash is returned as given, without checking that it exists. Otherwise
// the first executable match in PATH order wins, and empty PATH entries are skipped rather than
// meaning the current directory.
std::optional<std::string> find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Copies our environment without the variables that `extra` sets, then appends `extra`. With extra
// {"DISPLAY=:99"}, our DISPLAY=:0 is dropped and DISPLAY=:99 is added. The prefix keeps the '=',
// so a DISPLAY entry never replaces DISPLAY_X.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view current(*entry);
        const auto name = current.substr(0, current.find('=') + 1);
        bool replaced = false;
        for (const std::string& e : extra) replaced = replaced || std::string_view(e).starts_with(name);
        if (!replaced) env.emplace_back(current);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Follows the shell convention, so a child killed by SIGTERM (15) gives 143. A stopped or
// continued status gives -1.
int status_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

// The moved-from object keeps pid -1, so its destructor does nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_status(std::exchange(other.m_status, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Stops the process this object already owns before taking over the other one.
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        m_status = std::exchange(other.m_status, {});
    }
    return *this;
}

ChildProcess::~ChildProcess() { stop(); }

std::expected<ChildProcess, std::string> ChildProcess::spawn(const std::vector<std::string>& argv,
                                                             const Options& options) {
    if (argv.empty()) return std::unexpected(std::string("nothing to start"));
    const auto program = find_program(argv[0]);
    if (!program) return std::unexpected(argv[0] + " is not installed");

    // Everything the child needs is made before fork: after it, in a process
    // that may run other threads, only async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> env_strings = child_environment(options.env);
    std::vector<char*> env;
    for (const std::string& e : env_strings) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    // Taken before fork so that the child can tell whether the process it was forked from still
    // exists.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) return std::unexpected(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0) {
        // A group of its own lets stop() signal the child together with anything the child starts.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // PR_SET_PDEATHSIG only covers a parent death after it was set. If the parent already
        // died, getppid differs and the child quits instead of running on as an orphan.
        if (getppid() != parent) _exit(127);
        // With quiet and no stdout_fd, both outputs go to /dev/null. With stdout_fd alone, only
        // standard output is redirected.
        if (options.quiet || options.stdout_fd >= 0) {
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(options.stdout_fd >= 0 ? options.stdout_fd : null_fd, STDOUT_FILENO);
            if (options.quiet) dup2(null_fd, STDERR_FILENO);
        }
        if (options.fd3 >= 0) {
            dup2(options.fd3, 3);
            // Clearing close-on-exec explicitly also covers fd3 already being 3. In that case dup2
            // changes nothing, and a set flag would close the descriptor at execve.
            fcntl(3, F_SETFD, 0);
        }
        execve(program->c_str(), args.data(), env.data());
        // 127 reports a failed execve, as shells do for a command they cannot run.
        _exit(127);
    }
    setpgid(pid, pid);  // also from here, so that it holds before spawn returns
    return ChildProcess(pid);
}

bool ChildProcess::running() {
    // Once the status is cached the child has been reaped and its pid may be reused. From then on
    // no waitpid or kill uses that pid.
    if (m_pid < 0 || m_status) return false;
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
        m_status = status_code(status);
        return false;
    }
    // waitpid returns 0 while the child still runs. A result of -1 reports the child as not
    // running, with no status.
    return done == 0;
}

// Polls every 5 ms, and a zero timeout still checks once. It returns the cached status, which also
// covers a child that ended earlier.
std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (running()) {
        if (Clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status;
}

void ChildProcess::send_signal(int signal) {
    if (m_pid > 0 && !m_status) kill(m_pid, signal);
}

// kill with -pid targets the group that spawn set up. After SIGKILL it waits up to 5 s more, and
// the pid is dropped in either case.
void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (m_pid < 0) return;
    if (running()) {
        kill(-m_pid, SIGTERM);
        kill(m_pid, SIGCONT);  // a stopped child cannot act on SIGTERM
        if (!wait_for(grace)) {
            kill(-m_pid, SIGKILL);
            (void)wait_for(std::chrono::milliseconds(5000));
        }
    }
    m_pid = -1;
}

std::expected<CommandResult, std::string> run_command(const std::vector<std::string>& argv,
                                                      std::chrono::milliseconds timeout) {
    // The read end is close-on-exec, so the child does not inherit it. dup2 onto standard output
    // gives the child a write end without the flag.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe failed"));
    ChildProcess::Options options;
    options.stdout_fd = fds[1];
    options.quiet = true;  // the tools' complaints about windows already gone are expected
    auto child = ChildProcess::spawn(argv, options);
    // The parent's write end must be closed here, so that read sees end of file once the child,
    // the only writer left, exits.
    close(fds[1]);
    if (!child) {
        close(fds[0]);
        return std::unexpected(child.error());
    }
    CommandResult result;
    const auto until = Clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        // A poll that times out or fails loops back to check the deadline again.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // end of output
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // Reading the output and waiting for the exit share one deadline. If the child is still
    // running, returning the error destroys it, and the destructor stops it.
    const auto status = child->wait_for(std::max(left, std::chrono::milliseconds(0)));
    if (!status) return std::unexpected(argv[0] + " did not finish in time");
    result.status = *status;
    return result;
}

// ready is always asked at least once, even with a zero timeout.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    for (;;) {
        if (ready()) return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads one byte at a time, so nothing after the newline is taken from the descriptor. Every 50 ms
// without data it checks whether the child has ended. End of file or a read error also gives none,
// and any partial line is dropped.
std::optional<std::string> read_line(int fd, ChildProcess& child,
                                     std::chrono::milliseconds timeout) {
    std::string line;
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            if (!child.running()) return std::nullopt;
            continue;
        }
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line.push_back(c);
    }
    return std::nullopt;
}

}  // namespace harnwick::testing
