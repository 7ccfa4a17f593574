// Measures the Linux shell on a private desktop: the time of a command's
// round trip through the page bridge, and the memory of the program's
// process and of WebKit's processes with one window and with the three.
// Not a test: it prints figures. Run it from the build folder.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/tests/support/desktop_session.h"
#include "probe_client.h"

namespace {

using namespace harnwick::testing;

// Proportional set size in KiB, from /proc/PID/smaps_rollup.
long pss_kib(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(file, line);)
        if (line.starts_with("Pss:")) return std::stol(line.substr(4));
    return 0;
}

std::string command_of(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

std::vector<int> children_of(int parent) {
    std::vector<int> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) out.push_back(std::stoi(name));
    }
    return out;
}

void memory(const DesktopSession& session, const std::string& label,
            std::vector<std::string> args) {
    ProbeClient probe(session, args);
    if (!probe.started()) return;
    const int windows = args.empty() ? 3 : 1;
    for (int i = 0; i < windows; ++i) probe.wait_report("loaded");
    std::this_thread::sleep_for(std::chrono::seconds(3));  // let the pages settle
    const int pid = probe.process().pid();
    std::printf("%s: program %ld KiB PSS", label.c_str(), pss_kib(pid));
    long total = pss_kib(pid);
    for (const int child : children_of(pid)) {
        std::printf(", %s %ld KiB", command_of(child).c_str(), pss_kib(child));
        total += pss_kib(child);
    }
    std::printf("; total %ld KiB\n", total);
}

}  // namespace

int main() {
    DesktopSession session({.session_bus = false});
    if (!session.failure().empty()) {
        std::fprintf(stderr, "no desktop: %s\n", session.failure().c_str());
        return 1;
    }
    {
        ProbeClient probe(session, {"--only=main"});
        if (!probe.started() || !probe.wait_report("loaded")) return 1;
        // Each call waits for the one before, as a page's do; the first
        // hundred warm the engine up and are not counted.
        // The page's clock counts whole milliseconds, so calls are timed in
        // batches of a hundred, each call waiting for the one before as a
        // page's do; the first batch warms the engine up.
        probe.call(
            "eval main (async () => { const h = window.__HARNWICK__;"
            "const big = {text: 'x'.repeat(4000), list: Array.from({length: 50}, (_, i) => ({i}))};"
            "const run = async (args) => { const means = [];"
            "  for (let b = 0; b < 11; ++b) { const s = performance.now();"
            "    for (let i = 0; i < 100; ++i) await h.invoke('echo', args);"
            "    means.push((performance.now() - s) / 100); }"
            "  return means.slice(1).sort((a, b) => a - b); };"
            "const stats = (m) => ({median: m[m.length >> 1], low: m[0], high: m[m.length - 1]});"
            "const small = stats(await run({})); const large = stats(await run(big));"
            "h.invoke('report', {what: 'measure', small, large}); })();");
        const auto measured = probe.wait_report("measure", std::chrono::seconds(60));
        if (!measured) return 1;
        const auto m = nlohmann::json::parse(*measured);
        for (const char* kind : {"small", "large"})
            std::printf("round trip, %s arguments: %.3f ms a call (batches of 100: %.3f to %.3f)\n",
                        kind == std::string("small") ? "empty" : "5 KB",
                        m[kind]["median"].get<double>(), m[kind]["low"].get<double>(),
                        m[kind]["high"].get<double>());
    }
    memory(session, "one window", {"--only=main"});
    memory(session, "three windows", {});
    return 0;
}
