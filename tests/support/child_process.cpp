/*
 * Starts test programs as child processes and manages them until they are reaped. spawn finds the
 * program on PATH, opens the pipes, log file and /dev/null it was asked for, builds argv and the
 * environment, and then forks. The child leads its own process group, is killed when its parent
 * dies, puts its descriptors in place and execs. The parent keeps the pid and the far pipe ends in
 * a movable ChildProcess, whose destructor stops the group and closes the pipes. Every wait polls
 * waitpid without blocking until a deadline stretched by patient.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "tests/support/patience.h"

extern char** environ;

namespace harnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A name with a slash is used as given. Otherwise each PATH entry, or a default list when PATH is
// unset, is tried in order for an executable file, and empty entries are skipped.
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

// Gives the status a shell would report: the exit code, or 128 plus the signal number, so SIGKILL
// (9) gives 137; anything else gives -1.
int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Both ends of a pipe, closed with the object unless taken.
class Pipe {
public:
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        for (const int fd : m_ends) {
            if (fd >= 0) close(fd);
        }
    }
    // O_CLOEXEC keeps both ends out of the exec'd program unless give moves one onto a descriptor
    // the child keeps.
    bool open() { return pipe2(m_ends, O_CLOEXEC) == 0; }
    int read_end() const { return m_ends[0]; }
    int write_end() const { return m_ends[1]; }
    int take_read_end() { return std::exchange(m_ends[0], -1); }
    int take_write_end() { return std::exchange(m_ends[1], -1); }

private:
    int m_ends[2] = {-1, -1};
};

// Never negative, so a deadline that has passed gives a zero wait.
std::chrono::milliseconds left_until(Clock::time_point deadline) {
    return std::max(0ms,
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

}  // namespace

// Copies the current environment and then applies the changes: an empty value removes the variable
// and any other value sets it. Entries without '=' are skipped.
Environment environment_with(const Environment& changes) {
    Environment out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t eq = text.find('=');
        if (eq != std::string_view::npos)
            out[std::string(text.substr(0, eq))] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            out.erase(name);
        } else {
            out[name] = value;
        }
    }
    return out;
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const std::vector<std::string>& argv,
                                                             const ChildOptions& options) {
    if (argv.empty()) return std::unexpected(std::string("nothing to start"));
    const auto program = find_program(argv[0]);
    if (!program) return std::unexpected(argv[0] + " is not installed");

    Pipe in;
    Pipe out;
    Pipe extra;
    if ((options.pipe_stdin && !in.open()) || (options.pipe_stdout && !out.open()) ||
        (options.pipe_fd && !extra.open())) {
        return std::unexpected(std::string("pipe failed: ") + std::strerror(errno));
    }
    // The log is opened for appending, and in the child it becomes standard error and, unless
    // stdout is piped, standard output as well.
    const int log_fd =
        options.log_path.empty()
            ? -1
            : open(options.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (!options.log_path.empty() && log_fd < 0) {
        return std::unexpected("cannot open " + options.log_path + ": " + std::strerror(errno));
    }
    const int null_fd =
        options.null_stdin && !options.pipe_stdin ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    if (options.null_stdin && !options.pipe_stdin && null_fd < 0) {
        // errno is saved first because close may change it.
        const int failed = errno;
        if (log_fd >= 0) close(log_fd);
        return std::unexpected(std::string("cannot open /dev/null: ") + std::strerror(failed));
    }

    // Everything the child needs is made before fork: after it, in a process
    // that may run other threads, only async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text;
    for (const auto& [name, value] :
         options.environment ? *options.environment : environment_with({})) {
        env_text.push_back(name + "=" + value);
    }
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    // Taken before fork so the child can tell whether it has already been orphaned.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        // Its own process group lets stop and kill_now signal the child and everything it starts
        // through -pid.
        setpgid(0, 0);
        // SIGKILL rather than SIGTERM: it also ends a child that a test has
        // stopped, or one that ignores SIGTERM.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come, so the child
        // exits at once.
        if (getppid() != parent) _exit(127);
        // dup2 onto the same descriptor would keep its close-on-exec flag.
        const auto give = [](int from, int to) {
            if (from == to) {
                fcntl(to, F_SETFD, 0);
            } else {
                dup2(from, to);
            }
        };
        // The log first and the extra pipe last, so that no descriptor still
        // to be given is overwritten before it is.
        if (log_fd >= 0) {
            give(log_fd, STDERR_FILENO);
            if (!options.pipe_stdout) give(log_fd, STDOUT_FILENO);
        }
        if (null_fd >= 0) give(null_fd, STDIN_FILENO);
        if (options.pipe_stdin) give(in.read_end(), STDIN_FILENO);
        if (options.pipe_stdout) give(out.write_end(), STDOUT_FILENO);
        // The extra pipe's write end goes onto the descriptor number the caller chose.
        if (options.pipe_fd) give(extra.write_end(), *options.pipe_fd);
        execve(program->c_str(), args.data(), env.data());
        // Reached only if execve fails; _exit leaves the parent's atexit handlers and stdio
        // buffers alone.
        _exit(127);
    }
    // errno is read before the closes below can change it.
    const int failed = pid < 0 ? errno : 0;
    // The parent's copies of the log and /dev/null are closed whether or not the fork worked; the
    // child holds its own.
    if (log_fd >= 0) close(log_fd);
    if (null_fd >= 0) close(null_fd);
    if (failed != 0) return std::unexpected(std::string("fork failed: ") + std::strerror(failed));
    setpgid(pid, pid);  // also from here, so that it holds before spawn returns

    // The parent keeps only its ends; the Pipe destructors close the ends that were handed to the
    // child.
    ChildProcess child(pid);
    child.m_stdin = in.take_write_end();
    child.m_stdout = out.take_read_end();
    child.m_extra = extra.take_read_end();
    return child;
}

// The moved-from object is left with -1 and no status, so its destructor does nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_stdin(std::exchange(other.m_stdin, -1)),
      m_stdout(std::exchange(other.m_stdout, -1)),
      m_extra(std::exchange(other.m_extra, -1)),
      m_status(std::exchange(other.m_status, std::nullopt)) {}

// The current child is stopped and its pipes closed before the other's are taken.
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

ChildProcess::~ChildProcess() {
    stop();
    close_pipes();
}

void ChildProcess::close_pipes() {
    for (int* fd : {&m_stdin, &m_stdout, &m_extra}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    return wait_by(Clock::now() + patient(timeout));
}

std::optional<int> ChildProcess::wait_by(std::chrono::steady_clock::time_point deadline) {
    // A known status is returned again without calling waitpid; an object with no pid returns
    // nullopt.
    if (m_status || m_pid <= 0) return m_status;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(m_pid, &raw, WNOHANG);
        if (done == m_pid) {
            m_status = decode_status(raw);
            return m_status;
        }
        if (done < 0 && errno == ECHILD) {  // reaped elsewhere: gone all the same
            m_status = -1;
            return m_status;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        // Polls every 5 ms until the deadline.
        std::this_thread::sleep_for(5ms);
    }
}

// A deadline of now makes this one non-blocking check, which also records the status if the child
// has exited.
bool ChildProcess::running() { return m_pid > 0 && !wait_by(Clock::now()); }

// WUNTRACED lets waitpid report the stop; if the child exits instead, its status is recorded and
// the call returns false.
bool ChildProcess::suspend(std::chrono::milliseconds timeout) {
    if (!running()) return false;
    kill(m_pid, SIGSTOP);
    const auto deadline = Clock::now() + patient(timeout);
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(m_pid, &raw, WNOHANG | WUNTRACED);
        if (done == m_pid) {
            if (WIFSTOPPED(raw)) return true;
            m_status = decode_status(raw);
            return false;
        }
        if (done < 0 || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

void ChildProcess::resume() {
    if (running()) kill(m_pid, SIGCONT);
}

// SIGTERM goes to the whole group, then SIGCONT so that a stopped group can act on it; if it has
// not ended within 3 s (stretched), kill_now sends SIGKILL.
void ChildProcess::stop() {
    if (!running()) return;
    kill(-m_pid, SIGTERM);
    kill(-m_pid, SIGCONT);
    if (!wait_for(3s)) kill_now();
}

void ChildProcess::kill_now() {
    if (!running()) return;
    kill(-m_pid, SIGKILL);
    (void)wait_for(10s);
}

// Standard output is piped and read in slices of at most 100 ms until end of file or the deadline;
// standard error goes to /dev/null.
std::expected<CommandResult, std::string> run_command(const std::vector<std::string>& argv,
                                                      std::chrono::milliseconds timeout) {
    // The tools' complaints about windows already gone are expected: their
    // standard error goes nowhere.
    auto child = ChildProcess::spawn(argv, {.pipe_stdout = true, .log_path = "/dev/null"});
    if (!child) return std::unexpected(child.error());
    CommandResult result;
    const auto deadline = Clock::now() + patient(timeout);
    while (Clock::now() < deadline) {
        // read_some gives false only at end of file or on a read error, which ends the loop; a
        // poll that times out gives true and the loop checks the deadline again.
        if (!read_some(child->stdout_fd(), result.out, std::min(left_until(deadline), 100ms)))
            break;
    }
    // The wait uses the same deadline as the reading, so one timeout bounds the whole run.
    const auto status = child->wait_by(deadline);
    if (!status) return std::unexpected(argv[0] + " did not finish in time");
    result.status = *status;
    return result;
}

// ready is checked before the deadline, so a condition that already holds succeeds even with a
// zero timeout; it is checked again every 10 ms.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    for (;;) {
        if (ready()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// true means keep reading: a poll that times out or fails gives true with nothing appended, while
// end of file, or a read error other than EINTR or EAGAIN, gives false.
bool read_some(int fd, std::string& into, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return true;
    char buffer[8192];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace harnwick::testing
