/*
 * Starts the shell probe as a child process with piped standard input and output, and talks to it
 * one line at a time. Output is read in chunks into m_buffer and cut at newlines by read_line. A
 * line starting with "= " ends a call, and every other line read on the way is kept in m_reports,
 * in the order it came, so that wait_for, take_all and wait_report can claim it later. Each wait
 * reads only until its own deadline, which patient() stretches except for take_all's settle.
 */
#include "probe_client.h"

#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "tests/support/patience.h"

namespace harnwick::testing {

std::string probe_path() { return HARNWICK_SHELL_PROBE; }

ProbeClient::ProbeClient(const DesktopSession& session, std::vector<std::string> args,
                         const Environment& changes, const std::string& log) {
    // The probe's path becomes the first argument, the program to run.
    args.insert(args.begin(), probe_path());
    // A probe that died must fail the test, not kill it on the next write.
    std::signal(SIGPIPE, SIG_IGN);
    auto process = ChildProcess::spawn(args, {.environment = session.environment(changes),
                                              .pipe_stdin = true,
                                              .pipe_stdout = true,
                                              .log_path = log});
    if (process) {
        m_process = std::move(*process);
    } else {
        // On failure m_process is left as it was constructed; the error is only printed.
        std::fprintf(stderr, "cannot start the probe: %s\n", process.error().c_str());
    }
}

// A complete line already in the buffer is returned first, without its newline. For example, a
// buffer holding "= ok\n! win" gives "= ok" and keeps "! win". Reads last at most 100 ms each, so
// the deadline is checked between them. The result is false at the deadline, when there is no
// output pipe, or when read_some fails.
bool ProbeClient::read_line(std::string& line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || m_process.stdout_fd() < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (!read_some(m_process.stdout_fd(), m_buffer,
                       std::min(left, std::chrono::milliseconds(100))))
            return false;
    }
}

bool ProbeClient::started(std::chrono::milliseconds timeout) {
    return wait_for("! started ", timeout).has_value();
}

std::string ProbeClient::call(const std::string& command, std::chrono::milliseconds timeout) {
    const std::string line = command + "\n";
    // A short write counts as a failure as well; no answer is waited for.
    if (::write(m_process.stdin_fd(), line.data(), line.size()) !=
        static_cast<ssize_t>(line.size()))
        return "write failed";
    const auto deadline = std::chrono::steady_clock::now() + patient(timeout);
    std::string got;
    while (read_line(got, deadline)) {
        if (got.starts_with("= ")) return got.substr(2);
        // Reports that come before the answer are kept for later waits instead of being dropped.
        m_reports.push_back(got);
    }
    return "timeout";
}

std::optional<std::string> ProbeClient::wait_for(std::string_view prefix,
                                                 std::chrono::milliseconds timeout) {
    // Reports already kept are searched oldest first before anything new is read, so a report that
    // arrived during an earlier call is still found.
    for (auto it = m_reports.begin(); it != m_reports.end(); ++it) {
        if (it->starts_with(prefix)) {
            std::string rest = it->substr(prefix.size());
            m_reports.erase(it);
            return rest;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + patient(timeout);
    std::string got;
    while (read_line(got, deadline)) {
        if (got.starts_with(prefix)) return got.substr(prefix.size());
        m_reports.push_back(got);
    }
    return std::nullopt;
}

std::vector<std::string> ProbeClient::take_all(std::string_view prefix,
                                               std::chrono::milliseconds settle) {
    // Reads everything that comes in the whole settle window, then takes the matching reports. So
    // the call always lasts at least `settle`, unless a read fails early.
    const auto deadline = std::chrono::steady_clock::now() + settle;
    std::string got;
    while (read_line(got, deadline)) m_reports.push_back(got);
    std::vector<std::string> out;
    for (auto it = m_reports.begin(); it != m_reports.end();) {
        if (it->starts_with(prefix)) {
            out.push_back(it->substr(prefix.size()));
            it = m_reports.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

std::optional<std::string> ProbeClient::wait_report(std::string_view what,
                                                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + patient(timeout);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::nullopt;
        for (auto it = m_reports.begin(); it != m_reports.end(); ++it) {
            if (!it->starts_with("! report ")) continue;
            // Reports that are not valid JSON objects are skipped, not treated as errors. The
            // whole JSON text is returned, not just its "what".
            const auto report = nlohmann::json::parse(it->substr(9), nullptr, false);
            if (report.is_object() && report.value("what", "") == what) {
                std::string text = it->substr(9);
                m_reports.erase(it);
                return text;
            }
        }
        std::string got;
        // Reads are cut to at most 200 ms so the kept reports are searched again between reads.
        // Only a failed read at the deadline ends the wait.
        if (read_line(got, std::min(deadline, now + std::chrono::milliseconds(200))))
            m_reports.push_back(got);
        else if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
    }
}

}  // namespace harnwick::testing
