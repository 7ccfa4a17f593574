#pragma once
// The running program as the bridge's benchmarks meet it: the real state on a
// store file with the built-in catalog, a running session and the pairing
// token, behind a shell that only counts the states it is asked to publish.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "app/bridge/bridge.h"
#include "app/engine/app_state.h"
#include "app/records/settings.h"
#include "tests/support/null_platform.h"
#include "tests/support/null_shell.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace harnwick::bench {

// Counts the states published, so a run shows that accepted reports reached
// the publish tail.
class CountingShell final : public testing::NullShell {
public:
    ShellResult<void> emit_all(std::string_view, std::string_view payload) override {
        published.fetch_add(payload.empty() ? 0 : 1);
        return {};
    }

    std::atomic<long> published{0};
};

inline constexpr std::string_view k_bench_token = "0123456789abcdef0123456789abcdef";
inline constexpr std::string_view k_bench_task = "Write the report";

struct BridgeProgram {
    BridgeProgram() {
        auto state = testing::state_with_catalog(folder.path());
        if (!state) {
            std::fprintf(stderr, "bridge bench: %s\n", state.error().c_str());
            std::abort();
        }
        state->settings = default_settings();
        state->pair_token = std::string(k_bench_token);
        ActiveSession session;
        session.task = std::string(k_bench_task);
        session.id = 1;
        session.started_at = std::time(nullptr) - 60;
        state->session = session;
        shell.kept().state.keep(std::make_shared<AppStateLock>(std::move(*state)));
    }

    App app() { return App{shell, platform}; }

    testing::TempDir folder;
    CountingShell shell;
    testing::NullPlatform platform;
};

// A tab report from the extension as it goes on the wire.
inline std::string tab_report_request(std::uint16_t port, std::string_view token,
                                      std::string_view url, int i) {
    const std::string body = "{\"token\":\"" + std::string(token) +
                             "\",\"browser\":\"chrome\",\"url\":\"" + std::string(url) +
                             "\",\"title\":\"Page " + std::to_string(i) + "\"}";
    return "POST /v1/tab HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nOrigin: chrome-extension://abcdefghijklmnop\r\nContent-Type: "
           "application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace harnwick::bench
