// The browser bridge under hostile local programs. The extension's tab reports,
// each on a fresh connection, are answered while other clients press on the
// bridge at once: 200 idle connections (one byte sent) held open and reopened
// as soon as the bridge closes one, four clients that pipeline reports and
// never read a reply, and ten that send their header a byte at a time. Every reply to the
// extension is checked. The figures are its reports' latency, with the quiet
// median measured in the same run, before the attackers start.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/bridge.h"
#include "bench/bridge_program.h"
#include "tests/support/bridge_client.h"

namespace harnwick {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int k_idlers = 200;
constexpr int k_pipeliners = 4;
constexpr int k_slow_headers = 10;
constexpr int k_quiet_reports = 1000;
constexpr std::string_view k_page = "https://docs.example/page";
constexpr std::string_view k_accepted_reply =
    "{\"blocked\":null,\"paired\":true,\"task\":\"Write the report\"}";

// A connected socket, or -1; non-blocking from then on when asked.
int connect_to(std::uint16_t port, bool nonblocking) {
    testing::LoopbackClient client(port, 2s);
    const int fd = client.release();
    if (fd >= 0 && nonblocking) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return fd;
}

bool peer_closed(int fd) {
    char buffer[512];
    const auto got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The hostile clients, each kind on a thread of its own, from construction
// until destruction.
class Attackers {
public:
    explicit Attackers(std::uint16_t port) : m_port(port) {
        m_threads.emplace_back([this] { hold_idlers(); });
        for (int i = 0; i < k_pipeliners; ++i) {
            m_threads.emplace_back([this] { pipeline(); });
        }
        m_threads.emplace_back([this] { send_slow_headers(); });
    }
    ~Attackers() {
        m_stop = true;
        for (auto& thread : m_threads) {
            thread.join();
        }
    }
    Attackers(const Attackers&) = delete;
    Attackers& operator=(const Attackers&) = delete;

    // Every attacker has connected at least once.
    bool in_place() const {
        return m_idlers_opened.load() >= k_idlers && m_pipeliners_started.load() == k_pipeliners &&
               m_slow_opened.load() >= k_slow_headers;
    }

    long idlers_reopened() const { return m_idlers_opened.load() - k_idlers; }
    long pipelined_bytes() const { return m_pipelined.load(); }
    long pipeliners_reopened() const { return m_pipeliners_opened.load() - k_pipeliners; }
    long slow_reopened() const { return m_slow_opened.load() - k_slow_headers; }

private:
    // Connections that send one byte and then nothing, each reopened once the
    // bridge closes it. The byte gets them accepted where the system would
    // otherwise keep a silent connection from the bridge (as Linux does, and
    // Windows does not), so they take places and press on the cap.
    void hold_idlers() {
        std::vector<pollfd> held(k_idlers, pollfd{-1, POLLIN, 0});
        while (!m_stop) {
            for (auto& entry : held) {
                if (entry.fd < 0 && (entry.fd = connect_to(m_port, false)) >= 0) {
                    ++m_idlers_opened;
                    static_cast<void>(::send(entry.fd, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT));
                }
            }
            ::poll(held.data(), held.size(), 10);
            for (auto& entry : held) {
                if (entry.fd >= 0 && entry.revents != 0 && peer_closed(entry.fd)) {
                    ::close(entry.fd);
                    entry.fd = -1;
                }
                entry.revents = 0;
            }
        }
        for (const auto& entry : held) {
            if (entry.fd >= 0) ::close(entry.fd);
        }
    }

    // Sends accepted reports back to back as fast as the bridge takes them and
    // never reads an answer; reconnects when the bridge gives up on it.
    void pipeline() {
        std::string burst;
        for (int i = 0; i < 100; ++i) {
            burst += bench::tab_report_request(m_port, bench::k_bench_token, k_page, i);
        }
        int fd = -1;
        std::size_t at = 0;
        bool started = false;
        while (!m_stop) {
            if (fd < 0) {
                fd = connect_to(m_port, true);
                at = 0;
                if (fd < 0) continue;
                ++m_pipeliners_opened;
                if (!started) {
                    started = true;
                    ++m_pipeliners_started;
                }
            }
            while (true) {
                const auto sent =
                    ::send(fd, burst.data() + at, burst.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0) {
                    at = (at + static_cast<std::size_t>(sent)) % burst.size();
                    m_pipelined += sent;
                    continue;
                }
                if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    break;
                }
                ::close(fd);
                fd = -1;
                break;
            }
            if (fd >= 0) {
                pollfd entry{fd, POLLOUT, 0};
                ::poll(&entry, 1, 10);
                if ((entry.revents & (POLLERR | POLLHUP)) != 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
        if (fd >= 0) ::close(fd);
    }

    // Headers that never end: one more byte every 20 ms.
    void send_slow_headers() {
        const std::string start = "GET /v1/hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        struct Slow {
            int fd = -1;
            std::size_t sent = 0;
        };
        std::vector<Slow> clients(k_slow_headers);
        while (!m_stop) {
            for (auto& client : clients) {
                if (client.fd < 0) {
                    client.fd = connect_to(m_port, true);
                    client.sent = 0;
                    if (client.fd < 0) continue;
                    ++m_slow_opened;
                }
                const char next = client.sent < start.size() ? start[client.sent] : 'a';
                if (::send(client.fd, &next, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                    ++client.sent;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    ::close(client.fd);
                    client.fd = -1;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        for (const auto& client : clients) {
            if (client.fd >= 0) ::close(client.fd);
        }
    }

    std::uint16_t m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_idlers_opened{0};
    std::atomic<long> m_pipeliners_opened{0};
    std::atomic<int> m_pipeliners_started{0};
    std::atomic<long> m_pipelined{0};
    std::atomic<long> m_slow_opened{0};
    std::vector<std::thread> m_threads;
};

// The bridge of the program on a port of its own, served by its own thread
// with the program's own server settings.
class ServedBridge {
public:
    ServedBridge() : m_host(m_program.app()) {
        auto bound = HttpServer::bind("127.0.0.1", 0);
        if (!bound) return;
        m_server = std::move(*bound);
        m_thread = std::thread([this] { bridge_serve(*m_server, m_host); });
    }
    ~ServedBridge() {
        if (m_server) {
            m_server->stop();
            m_thread.join();
        }
    }
    ServedBridge(const ServedBridge&) = delete;
    ServedBridge& operator=(const ServedBridge&) = delete;

    bool running() const { return m_server != nullptr; }
    std::uint16_t port() const { return m_server->port(); }
    long published() const { return m_program.shell.published.load(); }

private:
    bench::BridgeProgram m_program;
    AppBridgeHost m_host;
    std::unique_ptr<HttpServer> m_server;
    std::thread m_thread;
};

// One report as the extension sends it, on a fresh connection: whether the
// right answer came, and how long the whole exchange took.
bool report_once(std::uint16_t port, const std::string& request, double& micros) {
    const auto started = Clock::now();
    testing::LoopbackClient client(port, 2s);
    const bool sent = client.connected() && client.send(request);
    const auto reply = sent ? testing::parse_reply(client.read_reply()) : testing::ParsedReply{};
    micros = std::chrono::duration<double, std::micro>(Clock::now() - started).count();
    return reply.status == 200 && reply.body == k_accepted_reply;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

void report_latencies(benchmark::State& state, const std::vector<double>& micros, long unanswered) {
    state.counters["p50_us"] = quantile(micros, 0.50);
    state.counters["p99_us"] = quantile(micros, 0.99);
    state.counters["max_us"] = quantile(micros, 1.0);
    state.counters["unanswered"] = static_cast<double>(unanswered);
    if (unanswered > 0) {
        state.SkipWithError("some reports were not answered rightly");
    }
}

void BM_BridgeReportQuiet(benchmark::State& state) {
    ServedBridge bridge;
    if (!bridge.running()) {
        state.SkipWithError("cannot bind");
        return;
    }
    const std::string request =
        bench::tab_report_request(bridge.port(), bench::k_bench_token, k_page, 1);
    std::vector<double> micros;
    long unanswered = 0;
    for (auto _ : state) {
        double took = 0;
        unanswered += report_once(bridge.port(), request, took) ? 0 : 1;
        micros.push_back(took);
    }
    report_latencies(state, micros, unanswered);
}
BENCHMARK(BM_BridgeReportQuiet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BridgeReportUnderAttack(benchmark::State& state) {
    ServedBridge bridge;
    if (!bridge.running()) {
        state.SkipWithError("cannot bind");
        return;
    }
    const std::uint16_t port = bridge.port();
    const std::string request = bench::tab_report_request(port, bench::k_bench_token, k_page, 1);
    long unanswered = 0;
    std::vector<double> quiet;
    for (int i = 0; i < k_quiet_reports; ++i) {
        double took = 0;
        unanswered += report_once(port, request, took) ? 0 : 1;
        quiet.push_back(took);
    }
    std::vector<double> micros;
    {
        Attackers attackers(port);
        while (!attackers.in_place()) {
            std::this_thread::sleep_for(10ms);
        }
        // Long enough for the pipeliners to fill their buffers and stall.
        std::this_thread::sleep_for(300ms);
        for (auto _ : state) {
            double took = 0;
            unanswered += report_once(port, request, took) ? 0 : 1;
            micros.push_back(took);
        }
        state.counters["idle_reopened"] = static_cast<double>(attackers.idlers_reopened());
        state.counters["pipelined_kb"] = static_cast<double>(attackers.pipelined_bytes()) / 1024;
        state.counters["pipeliners_reopened"] =
            static_cast<double>(attackers.pipeliners_reopened());
        state.counters["slow_reopened"] = static_cast<double>(attackers.slow_reopened());
    }
    const double quiet_p50 = quantile(quiet, 0.5);
    state.counters["quiet_p50_us"] = quiet_p50;
    state.counters["vs_quiet"] = quiet_p50 > 0 ? quantile(micros, 0.5) / quiet_p50 : 0;
    state.counters["published"] = static_cast<double>(bridge.published());
    report_latencies(state, micros, unanswered);
}
BENCHMARK(BM_BridgeReportUnderAttack)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace harnwick

BENCHMARK_MAIN();
