// Load on the browser bridge over loopback: a few clients send a mix of valid
// reports, wrong tokens, foreign origins, oversized and malformed bodies and
// malformed HTTP, while another holds connections that never finish. Every
// reply is checked; the figures are requests per second and the latency of
// accepted reports (which classify, read today's totals and publish).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/bridge.h"
#include "bench/bridge_program.h"
#include "tests/support/bridge_client.h"

namespace harnwick {
namespace {

using bench::BridgeProgram;
using bench::k_bench_token;

// The pairing token that BridgeProgram stores in the state, so reports carrying it pass the token
// check.
constexpr std::string_view k_token = k_bench_token;

enum class Kind { valid, blocked, bad_token, bad_origin, oversized, bad_body, bad_http };

struct Expected {
    int status;
    std::string_view body;
};

// Builds the raw bytes of one request for a kind; the port goes into the Host header, and i only
// changes the page title of well-formed reports.
std::string request_for(Kind kind, std::uint16_t port, int i) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Well-formed framing with the extension's Origin and a Content-Length taken from the body, so
    // only the body itself is at fault.
    const auto post = [&](const std::string& body, std::string_view headers = "") {
        return "POST /v1/tab HTTP/1.1\r\n" + host +
               "Origin: chrome-extension://abcdefghijklmnop\r\nContent-Type: application/json\r\n" +
               std::string(headers) + "Content-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    switch (kind) {
        case Kind::valid:
            return bench::tab_report_request(port, k_token, "https://docs.example/page", i);
        case Kind::blocked:
            return bench::tab_report_request(port, k_token, "https://www.youtube.com/watch?v=x", i);
        case Kind::bad_token:
            // Same length as the real token, differing only in its last character, so the token is
            // refused on its value.
            return bench::tab_report_request(port, "0123456789abcdef0123456789abcdee", "https://a/",
                                             i);
        case Kind::bad_origin:
            // A foreign Origin with a tiny body and no Content-Type; the expected answer is 403.
            return "POST /v1/tab HTTP/1.1\r\n" + host +
                   "Origin: https://evil.example\r\nContent-Length: 2\r\n\r\n{}";
        // A 40,000-byte body of spaces with a correct Content-Length; the expected answer is 413.
        case Kind::oversized: return post(std::string(40'000, ' '));
        case Kind::bad_body:
            // Well-formed JSON with the right token but a null url; the expected answer is 400.
            return post("{\"token\":\"" + std::string(k_token) + "\",\"url\":null}");
        case Kind::bad_http: return "GARBAGE \x01\x02\r\n\r\n";
    }
    return {};
}

Expected expected_for(Kind kind) {
    switch (kind) {
        case Kind::valid:
            // The task in the reply is k_bench_task, from the session that BridgeProgram starts.
            return {200, "{\"blocked\":null,\"paired\":true,\"task\":\"Write the report\"}"};
        case Kind::blocked:
            // The expected reply names the category label for this URL; the valid case expects
            // null instead.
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
constexpr Kind k_mix[] = {Kind::valid,   Kind::bad_token, Kind::valid, Kind::bad_origin,
                          Kind::blocked, Kind::oversized, Kind::valid, Kind::bad_body,
                          Kind::blocked, Kind::bad_http};

// Each iteration is one round of 4 × 1000 requests, each on a fresh connection, while a separate
// thread keeps stalled connections open.
void BM_BridgeMixedLoad(benchmark::State& bench) {
    constexpr int k_clients = 4;
    constexpr int k_per_client = 1000;
    BridgeProgram program;
    AppBridgeHost host(program.app());
    // Port 0 lets the system pick a free port, which is read back on the next lines.
    auto bound = HttpServer::bind("127.0.0.1", 0);
    if (!bound) {
        bench.SkipWithError("cannot bind");
        return;
    }
    std::unique_ptr<HttpServer> server = std::move(*bound);
    const std::uint16_t port = server->port();
    // Serves until server->stop() after the timing loop; the join follows it.
    std::thread serving([&] { bridge_serve(*server, host); });

    std::vector<double> accepted_us;
    long wrong = 0;
    long sent = 0;
    double seconds = 0;
    for (auto _ : bench) {
        std::atomic<bool> done{false};
        // Holds connections that never finish their body, one after another.
        std::thread stalling([&] {
            // Erasing the oldest entry keeps eight clients in the vector after each pass.
            std::vector<std::unique_ptr<testing::LoopbackClient>> held;
            while (!done.load()) {
                auto client = std::make_unique<testing::LoopbackClient>(port);
                // Announces a 500-byte body but sends only a few bytes of it, so the request never
                // completes.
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
            // c is captured by value because the loop variable changes before the thread reads it.
            clients.emplace_back([&, c] {
                std::vector<double> mine;
                long my_wrong = 0;
                for (int i = 0; i < k_per_client; ++i) {
                    // Offsetting by c staggers the clients: at i = 0, clients 0 to 3 send valid,
                    // bad_token, valid and bad_origin.
                    const Kind kind = k_mix[(i + c) % std::size(k_mix)];
                    const auto t0 = std::chrono::steady_clock::now();
                    testing::LoopbackClient client(port);
                    client.send(request_for(kind, port, i));
                    // A bad_http request gets no reply, so the client reads until the bridge
                    // closes the connection and compares the result with {0, ""}.
                    const auto reply = kind == Kind::bad_http
                                           ? testing::parse_reply(client.read_all())
                                           : testing::parse_reply(client.read_reply());
                    const auto t1 = std::chrono::steady_clock::now();
                    const Expected want = expected_for(kind);
                    if (reply.status != want.status || reply.body != want.body) {
                        ++my_wrong;
                    }
                    // Only valid and blocked reports are timed: 5 of the 10 kinds in k_mix, so
                    // 2000 samples per round.
                    if (kind == Kind::valid || kind == Kind::blocked) {
                        mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                    }
                }
                // Results are merged once per client, so the lock is not taken on every request.
                std::lock_guard lock(results);
                accepted_us.insert(accepted_us.end(), mine.begin(), mine.end());
                wrong += my_wrong;
            });
        }
        for (auto& client : clients) {
            client.join();
        }
        // seconds and sent are overwritten each round, so requests_per_s reflects the last round,
        // while the latencies and wrong accumulate over all rounds.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        sent = static_cast<long>(k_clients) * k_per_client;
        // Set only after every client has finished; the stalling thread sees it within one 20 ms
        // sleep.
        done = true;
        stalling.join();
    }
    server->stop();
    serving.join();

    std::sort(accepted_us.begin(), accepted_us.end());
    // Lower nearest rank: with 2000 samples, q = 0.99 gives index floor(0.99 × 1999) = 1979.
    const auto at = [&](double q) {
        return accepted_us.empty() ? 0.0
                                   : accepted_us[static_cast<std::size_t>(
                                         q * static_cast<double>(accepted_us.size() - 1))];
    };
    bench.counters["requests_per_s"] = static_cast<double>(sent) / seconds;
    bench.counters["accepted_p50_us"] = at(0.50);
    bench.counters["accepted_p99_us"] = at(0.99);
    bench.counters["accepted_max_us"] = accepted_us.empty() ? 0.0 : accepted_us.back();
    bench.counters["wrong_replies"] = static_cast<double>(wrong);
    bench.counters["published"] = static_cast<double>(program.shell.published.load());
    // The counters are still recorded when the run is marked as an error.
    if (wrong != 0) {
        bench.SkipWithError("some replies were wrong");
    }
}
// Real time is used because the work runs on other threads, not on the benchmark thread.
BENCHMARK(BM_BridgeMixedLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The accepted report's own cost, without a socket: the request handling, the
// state lock, classification, the state record and publishing.
void BM_BridgeAcceptedReport(benchmark::State& bench) {
    BridgeProgram program;
    AppBridgeHost host(program.app());
    // The request is parsed once, outside the loop, so only its handling is timed. The blocked
    // kind makes the classification find a category. The same port number goes into the Host
    // header and to the handler, so the two agree.
    auto request = parse_http_request(request_for(Kind::blocked, 47615, 1));
    for (auto _ : bench) {
        // Each call also publishes through CountingShell, so the publish cost is included.
        const HttpReply reply = handle_bridge_request(*request, host, 47615);
        benchmark::DoNotOptimize(reply.body.data());
    }
}
BENCHMARK(BM_BridgeAcceptedReport)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace harnwick

BENCHMARK_MAIN();
