#include "app/startup/process_end.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace harnwick {

namespace {

std::atomic<FatalStopHook> g_fatal_stop_hook{nullptr};

}  // namespace

void fatal_stop(std::string_view message) {
    if (const FatalStopHook hook = g_fatal_stop_hook.load()) hook(message);
    std::string line(message);
    line += '\n';
    // One write, so the line stays whole beside the threads' own log lines.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

FatalStopHook set_fatal_stop_hook(FatalStopHook hook) { return g_fatal_stop_hook.exchange(hook); }

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace harnwick
