/*
 * Runs a test body in a forked child that drops to k_other_uid and sends the body's returned text
 * back through a pipe. The parent reads until end of file, then reaps the child and turns any
 * abnormal end into an error string.
 */
#include "tests/support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace harnwick::testing {

namespace {

std::string failed(std::string_view what) {
    // Reads errno at once, so call it straight after the failing system call, before anything else
    // can change errno.
    return std::string(what) + ": " + std::strerror(errno);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // Interrupted writes are retried; any other failure or a zero return gives up, leaving the
        // text cut short.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::expected<std::string, std::string> as_other_user(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return std::unexpected("only root can run code as another user");
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(failed("pipe"));
    const pid_t pid = ::fork();
    if (pid < 0) {
        // The message is built before close, which could overwrite errno.
        const std::string why = failed("fork");
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return std::unexpected(why);
    }
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // Groups first, then the group id, then the user id, because once the user id is dropped
        // the others can no longer be changed. Exit status 100 marks a failed drop, and the parent
        // reports it as an error.
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(k_other_uid, k_other_uid, k_other_uid) != 0 ||
            ::setresuid(k_other_uid, k_other_uid, k_other_uid) != 0)
            ::_exit(100);
        // After the body's text goes through the pipe, _exit ends the child without running the
        // exit handlers it inherited from the parent.
        write_all(pipe_fds[1], body());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    // End of file comes only when the child's write end closes at its exit, because the parent
    // closed its own copy first.
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // status is the raw waitpid value, so a signal or an exit with 100 shows in the message as
    // that number.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::unexpected("the child as user " + std::to_string(k_other_uid) +
                               " ended with status " + std::to_string(status));
    return out;
}

}  // namespace harnwick::testing
