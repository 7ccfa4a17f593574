// What one poll round asks of an X11 desktop, against a live private Xvfb with
// openbox and a session bus that the benchmark starts itself: the sample of
// the window in front (an xterm with a real title) plus the idle query, and the
// media check when no player is on the bus. X round trips dominate the first,
// one bus round trip the second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/linux/desktop/linux_platform.h"
#include "platform/linux/tests/support/desktop_session.h"
#include "platform/linux/tests/support/x_clients.h"

namespace harnwick {
namespace {

struct Desktop {
    std::unique_ptr<testing::DesktopSession> session;
    testing::XClient front;
    std::unique_ptr<LinuxPlatform> platform;
};

// Started by main before the benchmarks run, torn down after them.
std::unique_ptr<Desktop> g_desktop;

Desktop& desktop() { return *g_desktop; }

bool start_desktop() {
    auto made = std::make_unique<Desktop>();
    made->session = std::make_unique<testing::DesktopSession>();
    if (!made->session->failure().empty()) {
        std::fprintf(stderr, "cannot start the desktop: %s\n", made->session->failure().c_str());
        return false;
    }
    auto front =
        testing::start_xterm("Quarterly report draft \xE2\x80\x94 notes.txt (~/work) - VIM");
    if (!front || !testing::activate_window(front->window)) {
        std::fprintf(stderr, "cannot show the window in front\n");
        return false;
    }
    made->front = std::move(*front);
    made->platform = std::make_unique<LinuxPlatform>(LinuxDesktop::from_environment());
    made->platform->init_poll_thread();
    g_desktop = std::move(made);
    return true;
}

void BM_SampleAndIdle(benchmark::State& st) {
    LinuxPlatform& platform = *desktop().platform;
    for (auto _ : st) {
        auto sample = platform.sample_foreground();
        benchmark::DoNotOptimize(sample);
        benchmark::DoNotOptimize(platform.idle_seconds());
    }
    const auto sample = platform.sample_foreground();
    if (!sample || sample->window != desktop().front.window || sample->exe != "xterm.exe") {
        st.SkipWithError("the sample is not the xterm in front");
    }
}

void BM_MediaNoPlayer(benchmark::State& st) {
    LinuxPlatform& platform = *desktop().platform;
    for (auto _ : st) {
        auto playing = platform.media_playing();
        benchmark::DoNotOptimize(playing);
    }
    if (platform.media_playing() != false) st.SkipWithError("the check did not say false");
}

BENCHMARK(BM_SampleAndIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MediaNoPlayer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace harnwick

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!harnwick::start_desktop()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harnwick::g_desktop.reset();
    return 0;
}
