// Load on the browser bridge over loopback: a few clients send a mix of valid
// reports, wrong tokens, foreign origins, oversized and malformed bodies and
// malformed HTTP, while another holds connections that never finish. Every
// reply is checked; the figures are requests per second and the latency of
// accepted reports (which classify, read today's totals and publish).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <unistd.h>
#include <vector>

#include "app/engine/app_state.h"
#include "app/bridge/bridge.h"
#include "app/records/catalog.h"
#include "app/records/settings.h"
#include "app/store/store.h"
#include "tests/support/bridge_client.h"

namespace harnwick {
namespace {

// A shell with no windows: publishing costs what the program's own code costs.
class QuietShell final : public Shell {
public:
    ShellResult<void> create_window(const WindowConfig&) override { return {}; }
    bool window_exists(std::string_view) override { return false; }
    ShellResult<void> show_window(std::string_view) override { return {}; }
    ShellResult<void> hide_window(std::string_view) override { return {}; }
    ShellResult<void> unminimize_window(std::string_view) override { return {}; }
    ShellResult<void> focus_window(std::string_view) override { return {}; }
    ShellResult<bool> is_window_visible(std::string_view) override { return false; }
    ShellResult<void> set_window_position(std::string_view, std::int32_t, std::int32_t) override {
        return {};
    }
    ShellResult<void> set_window_size(std::string_view, std::uint32_t, std::uint32_t) override {
        return {};
    }
    ShellResult<void> set_window_logical_size(std::string_view, double, double) override {
        return {};
    }
    ShellResult<NativeWindow> native_handle(std::string_view) override {
        return std::unexpected(ShellError{"no window"});
    }
    void set_window_event_handler(WindowEventHandler) override {}
    ShellResult<std::vector<MonitorRect>> available_monitors() override {
        return std::vector<MonitorRect>{{1.0, 0, 0, 1920, 1080}};
    }
    ShellResult<std::optional<MonitorRect>> primary_monitor() override {
        return std::optional<MonitorRect>(MonitorRect{1.0, 0, 0, 1920, 1080});
    }
    ShellResult<void> emit_to(std::string_view, std::string_view, std::string_view) override {
        return {};
    }
    ShellResult<void> emit_all(std::string_view, std::string_view payload) override {
        published.fetch_add(payload.empty() ? 0 : 1);
        return {};
    }
    ShellResult<void> build_tray(TrayConfig) override { return {}; }
    bool tray_exists(std::string_view) override { return false; }
    ShellResult<void> set_tray_icon(std::string_view, std::span<const unsigned char>) override {
        return {};
    }
    ShellResult<void> set_tray_tooltip(std::string_view, std::string_view) override { return {}; }
    ShellResult<void> set_menu_item_text(std::string_view, std::string_view) override { return {}; }
    ShellResult<void> run_on_main_thread(std::function<void()> job) override {
        job();
        return {};
    }
    void exit(int) override {}
    void restart() override {}
    ShellResult<std::filesystem::path> data_folder() override {
        return std::unexpected(ShellError{"none"});
    }
    void manage_any(std::type_index type, std::shared_ptr<void> value) override {
        std::lock_guard lock(m_mutex);
        m_managed.try_emplace(type, std::move(value));
    }
    ShellResult<void> enable_autostart() override { return {}; }
    ShellResult<void> disable_autostart() override { return {}; }
    ShellResult<bool> is_autostart_enabled() override { return false; }
    ShellResult<void> register_global_shortcut(const Shortcut&) override { return {}; }
    ShellResult<void> unregister_global_shortcut(const Shortcut&) override { return {}; }
    bool is_global_shortcut_registered(const Shortcut&) override { return false; }
    std::shared_ptr<void> managed_any(std::type_index type) override {
        std::lock_guard lock(m_mutex);
        const auto found = m_managed.find(type);
        return found == m_managed.end() ? nullptr : found->second;
    }

    std::atomic<long> published{0};

private:
    std::mutex m_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_managed;
};

class QuietPlatform final : public Platform {
public:
    std::optional<ForegroundSample> sample_foreground() override { return std::nullopt; }
    std::uint32_t idle_seconds() override { return 0; }
    std::expected<bool, PlatformError> media_playing() override { return false; }
    std::uint32_t current_process_id() override { return 1; }
    std::expected<void, PlatformError> minimize_window(NativeWindow) override { return {}; }
    std::expected<void, PlatformError> close_window(NativeWindow) override { return {}; }
    std::expected<WindowRect, PlatformError> window_rect(NativeWindow) override {
        return std::unexpected(PlatformError{"gone"});
    }
    std::expected<void, PlatformError> place_window(NativeWindow, std::int32_t, std::int32_t,
                                                    std::int32_t, std::int32_t) override {
        return {};
    }
    std::expected<void, PlatformError> random_bytes(std::span<std::uint8_t> out) override {
        std::fill(out.begin(), out.end(), std::uint8_t{7});
        return {};
    }
    std::expected<std::filesystem::path, PlatformError> data_folder() override {
        return std::unexpected(PlatformError{"none"});
    }
};

constexpr std::string_view k_token = "0123456789abcdef0123456789abcdef";

enum class Kind { valid, blocked, bad_token, bad_origin, oversized, bad_body, bad_http };

struct Expected {
    int status;
    std::string_view body;
};

std::string request_for(Kind kind, std::uint16_t port, int i) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const auto post = [&](const std::string& body, std::string_view headers = "") {
        return "POST /v1/tab HTTP/1.1\r\n" + host +
               "Origin: chrome-extension://abcdefghijklmnop\r\nContent-Type: application/json\r\n" +
               std::string(headers) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body;
    };
    const auto tab = [&](std::string_view token, std::string_view url) {
        return "{\"token\":\"" + std::string(token) + "\",\"browser\":\"chrome\",\"url\":\"" +
               std::string(url) + "\",\"title\":\"Page " + std::to_string(i) + "\"}";
    };
    switch (kind) {
        case Kind::valid: return post(tab(k_token, "https://docs.example/page"));
        case Kind::blocked: return post(tab(k_token, "https://www.youtube.com/watch?v=x"));
        case Kind::bad_token: return post(tab("0123456789abcdef0123456789abcdee", "https://a/"));
        case Kind::bad_origin:
            return "POST /v1/tab HTTP/1.1\r\n" + host +
                   "Origin: https://evil.example\r\nContent-Length: 2\r\n\r\n{}";
        case Kind::oversized: return post(std::string(40'000, ' '));
        case Kind::bad_body: return post("{\"token\":\"" + std::string(k_token) + "\",\"url\":null}");
        case Kind::bad_http: return "GARBAGE \x01\x02\r\n\r\n";
    }
    return {};
}

Expected expected_for(Kind kind) {
    switch (kind) {
        case Kind::valid:
            return {200, "{\"blocked\":null,\"paired\":true,\"task\":\"Write the report\"}"};
        case Kind::blocked:
            return {200,
                    "{\"blocked\":{\"label\":\"Entertainment\"},\"paired\":true,\"task\":\"Write "
                    "the report\"}"};
        case Kind::bad_token: return {401, "{\"error\":\"not paired\"}"};
        case Kind::bad_origin: return {403, "{\"error\":\"forbidden\"}"};
        case Kind::oversized: return {413, "{\"error\":\"too large\"}"};
        case Kind::bad_body: return {400, "{\"error\":\"bad request\"}"};
        case Kind::bad_http: return {0, ""};  // the connection is closed without a reply
    }
    return {};
}

// Half of all requests are accepted reports; the rest are spread over the
// ways a request goes wrong.
constexpr Kind k_mix[] = {Kind::valid,     Kind::bad_token, Kind::valid,    Kind::bad_origin,
                          Kind::blocked,   Kind::oversized, Kind::valid,    Kind::bad_body,
                          Kind::blocked,   Kind::bad_http};

struct Program {
    Program() {
        char pattern[] = "/tmp/harnwick-bridge-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        auto store = open_store(folder);
        AppState state;
        state.db = std::move(*store);
        state.catalog = *read_catalog(builtin_catalog_text());
        state.settings = default_settings();
        state.pair_token = std::string(k_token);
        ActiveSession session;
        session.task = "Write the report";
        session.id = 1;
        session.started_at = std::time(nullptr) - 60;
        state.session = session;
        manage(shell, std::make_shared<AppStateLock>(std::move(state)));
    }
    ~Program() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    QuietShell shell;
    QuietPlatform platform;
};

void BM_BridgeMixedLoad(benchmark::State& bench) {
    constexpr int k_clients = 4;
    constexpr int k_per_client = 1000;
    Program program;
    AppBridgeHost host(App{program.shell, program.platform});
    auto bound = HttpServer::bind("127.0.0.1", 0);
    if (!bound) {
        bench.SkipWithError("cannot bind");
        return;
    }
    std::unique_ptr<HttpServer> server = std::move(*bound);
    const std::uint16_t port = server->port();
    std::thread serving([&] { bridge_serve_requests(*server, host); });

    std::vector<double> accepted_us;
    long wrong = 0;
    long sent = 0;
    double seconds = 0;
    for (auto _ : bench) {
        std::atomic<bool> done{false};
        // Holds connections that never finish their body, one after another.
        std::thread stalling([&] {
            std::vector<std::unique_ptr<testing::LoopbackClient>> held;
            while (!done.load()) {
                auto client = std::make_unique<testing::LoopbackClient>(port);
                client->send("POST /v1/tab HTTP/1.1\r\nContent-Length: 500\r\n\r\n{\"tok");
                held.push_back(std::move(client));
                if (held.size() > 8) {
                    held.erase(held.begin());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::mutex results;
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < k_clients; ++c) {
            clients.emplace_back([&, c] {
                std::vector<double> mine;
                long my_wrong = 0;
                for (int i = 0; i < k_per_client; ++i) {
                    const Kind kind = k_mix[(i + c) % std::size(k_mix)];
                    const auto t0 = std::chrono::steady_clock::now();
                    testing::LoopbackClient client(port);
                    client.send(request_for(kind, port, i));
                    const auto reply = kind == Kind::bad_http
                                           ? testing::parse_reply(client.read_all())
                                           : testing::parse_reply(client.read_reply());
                    const auto t1 = std::chrono::steady_clock::now();
                    const Expected want = expected_for(kind);
                    if (reply.status != want.status || reply.body != want.body) {
                        ++my_wrong;
                    }
                    if (kind == Kind::valid || kind == Kind::blocked) {
                        mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                    }
                }
                std::lock_guard lock(results);
                accepted_us.insert(accepted_us.end(), mine.begin(), mine.end());
                wrong += my_wrong;
            });
        }
        for (auto& client : clients) {
            client.join();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        sent = static_cast<long>(k_clients) * k_per_client;
        done = true;
        stalling.join();
    }
    server->stop();
    serving.join();

    std::sort(accepted_us.begin(), accepted_us.end());
    const auto at = [&](double q) {
        return accepted_us.empty()
                   ? 0.0
                   : accepted_us[static_cast<std::size_t>(q * static_cast<double>(accepted_us.size() - 1))];
    };
    bench.counters["requests_per_s"] = static_cast<double>(sent) / seconds;
    bench.counters["accepted_p50_us"] = at(0.50);
    bench.counters["accepted_p99_us"] = at(0.99);
    bench.counters["accepted_max_us"] = accepted_us.empty() ? 0.0 : accepted_us.back();
    bench.counters["wrong_replies"] = static_cast<double>(wrong);
    bench.counters["published"] = static_cast<double>(program.shell.published.load());
    if (wrong != 0) {
        bench.SkipWithError("some replies were wrong");
    }
}
BENCHMARK(BM_BridgeMixedLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The accepted report's own cost, without a socket: the request handling, the
// state lock, classification, the state record and publishing.
void BM_BridgeAcceptedReport(benchmark::State& bench) {
    Program program;
    AppBridgeHost host(App{program.shell, program.platform});
    auto request = parse_http_request(request_for(Kind::blocked, 47615, 1));
    for (auto _ : bench) {
        const HttpReply reply = handle_bridge_request(*request, host, 47615);
        benchmark::DoNotOptimize(reply.body.data());
    }
}
BENCHMARK(BM_BridgeAcceptedReport)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace harnwick

BENCHMARK_MAIN();
