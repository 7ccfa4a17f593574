#pragma once
// Drives the shell's test program: starts it in a desktop session, sends it
// one command a line and reads its answers, and collects what it reports on
// its own ("! ..." lines) for a test to wait for.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/tests/support/desktop_session.h"
#include "tests/support/child_process.h"

namespace harnwick::testing {

using namespace std::chrono_literals;

// The test program's path, set by the build.
std::string probe_path();

// Every wait below is stretched by the tests' patience
// (tests/support/patience.h), except take_all's `settle`: it is a window in
// which nothing more should come.
class ProbeClient {
public:
    // `log` receives the probe's standard error when given.
    ProbeClient(const DesktopSession& session, std::vector<std::string> args = {},
                const Environment& changes = {}, const std::string& log = {});

    ChildProcess& process() { return m_process; }
    // True once the probe has finished its setup ("! started").
    bool started(std::chrono::milliseconds timeout = 30s);
    // Sends a command and gives its answer; "timeout" when none came.
    std::string call(const std::string& command, std::chrono::milliseconds timeout = 15s);
    // The first report not yet taken that starts with `prefix` (the text
    // after the prefix), waiting for it up to `timeout`.
    std::optional<std::string> wait_for(std::string_view prefix,
                                        std::chrono::milliseconds timeout = 15s);
    // Every report not yet taken that starts with `prefix`, after reading
    // what came in `settle`.
    std::vector<std::string> take_all(std::string_view prefix, std::chrono::milliseconds settle);
    // Page reports ("! report {json}") whose "what" is `what`.
    std::optional<std::string> wait_report(std::string_view what,
                                           std::chrono::milliseconds timeout = 15s);

private:
    bool read_line(std::string& line, std::chrono::steady_clock::time_point deadline);

    ChildProcess m_process;
    std::string m_buffer;
    std::deque<std::string> m_reports;
};

}  // namespace harnwick::testing
