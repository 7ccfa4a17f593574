/*
 * Starts real X clients for tests and drives the stock command-line tools around them.
 * start_client spawns the program with a C.UTF-8 locale, then polls xdotool search until a visible
 * window appears. The window is found by the child's pid or by a title pattern, and the process
 * comes back together with that window id. start_xterm builds an xterm command line on top of
 * start_client. The other helpers run xwininfo, xdotool or xprop through run_command and reduce
 * the output to a success flag, an id or the raw text.
 */
#include "platform/linux/tests/support/x_clients.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace harnwick::testing {
namespace {

// Upper bound for each wait here: for a started client's first window, and for the active window
// after activation.
constexpr std::chrono::milliseconds k_client_timeout{15000};

// xdotool search prints one decimal id per line, and only the first line is read, so with several
// matches the earliest listed wins; empty output gives none.
std::optional<XWindowId> first_window(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    if (!std::getline(lines, line) || line.empty()) return std::nullopt;
    return std::strtoul(line.c_str(), nullptr, 10);
}

// Builds xprop's target arguments, with 0 standing for the root: 0 gives -root and 4194305 gives
// -id 4194305.
std::vector<std::string> target(XWindowId window) {
    if (window == 0) return {"-root"};
    return {"-id", std::to_string(window)};
}

}  // namespace

std::expected<XClient, std::string> start_client(const std::vector<std::string>& argv,
                                                 const std::string& title_regex,
                                                 const Environment& environment) {
    // The locale entries go in first, so caller entries for LANG or LC_ALL overwrite them.
    Environment changes{{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    for (const auto& [name, value] : environment) changes[name] = value;
    auto process = ChildProcess::spawn(argv, {.environment = environment_with(changes),
                                              .log_path = "/dev/null"});
    if (!process) return std::unexpected(process.error());
    XClient client{std::move(*process), 0};
    const std::vector<std::string> search =
        title_regex.empty()
            ? std::vector<std::string>{"xdotool", "search", "--onlyvisible", "--pid",
                                       std::to_string(client.process.pid())}
            : std::vector<std::string>{"xdotool", "search", "--onlyvisible", "--name", title_regex};
    const bool found = wait_until(
        [&] {
            const auto result = run_command(search);
            if (!result || result->status != 0) return false;
            // A failed parse or no match leaves 0, which keeps the poll going.
            client.window = first_window(result->out).value_or(0);
            return client.window != 0;
        },
        k_client_timeout);
    // Reached on timeout, including when every search failed.
    if (!found) return std::unexpected(argv[0] + " showed no window");
    return client;
}

std::expected<XClient, std::string> start_xterm(const std::string& title,
                                                const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"xterm", "-T", title};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // Without a caller command the xterm runs a ten-minute sleep so it stays open; with "-e" in
    // extra the caller's command runs instead.
    if (std::find(extra.begin(), extra.end(), "-e") == extra.end()) {
        argv.insert(argv.end(), {"-e", "sleep", "600"});
    }
    return start_client(argv);
}

bool window_exists(XWindowId window) {
    const auto result = run_command({"xwininfo", "-id", std::to_string(window)});
    return result && result->status == 0;
}

XWindowId root_window() {
    const auto result = run_command({"xwininfo", "-root"});
    if (!result) return 0;
    // "xwininfo: Window id: 0x1e1 (the root window) ..."
    const auto at = result->out.find("Window id: ");
    if (at == std::string::npos) return 0;
    // Skips the 11 characters of "Window id: " and reads the hex id after them, so 0x1e1 gives
    // 481; text it cannot parse gives 0.
    return std::strtoul(result->out.c_str() + at + 11, nullptr, 16);
}

bool activate_window(XWindowId window) {
    if (!xdotool({"windowactivate", "--sync", std::to_string(window)})) return false;
    const XConnection x;
    // The tool's success alone is not taken as proof: a fresh connection polls _NET_ACTIVE_WINDOW
    // until it names this window, and a failed connection gives false.
    return x && wait_until([&] { return active_window(x) == window; }, k_client_timeout);
}

bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = run_command(argv);
    return result && result->status == 0;
}

std::string xprop(XWindowId window, const std::string& property) {
    std::vector<std::string> argv = {"xprop"};
    const auto where = target(window);
    argv.insert(argv.end(), where.begin(), where.end());
    argv.push_back(property);
    const auto result = run_command(argv);
    // Only the text is returned, so a nonzero exit status still yields whatever xprop printed.
    return result ? result->out : std::string();
}

bool xprop_set(XWindowId window, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xprop"};
    const auto where = target(window);
    argv.insert(argv.end(), where.begin(), where.end());
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = run_command(argv);
    return result && result->status == 0;
}

}  // namespace harnwick::testing
