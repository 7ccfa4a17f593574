#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/bridge/bridge_handler.h"
#include "tests/bridge/bridge_fixture.h"

namespace harnwick {
namespace {

using namespace std::chrono_literals;
using testing::RunningBridge;

// Every wrong token in these tests is built from this one by trimming, extending or changing a
// character.
constexpr std::string_view k_token = "0123456789abcdef0123456789abcdef";

// Stands in for the running program where only the routing is under test:
// the real state's side is tested with the state itself.
class RoutingHost : public BridgeHost {
public:
    // Returning nullopt makes every request answer 503 "starting", as
    // EverythingWaitsUntilTheProgramHasStarted shows; an empty string counts as started but pairs
    // nothing.
    std::optional<std::string> pairing_token() override { return token; }
    // Returns a default reply, which the bridge serializes as blocked null, paired true and task
    // null, so these tests judge only the status and what was recorded.
    TabReply accept_tab_report(const TabReport& report) override {
        accepted.push_back(report);
        return {};
    }
    std::optional<std::string> token = std::string(k_token);
    std::vector<TabReport> accepted;
};

// Inserts the token without escaping, so it yields valid JSON only for tokens with no quote or
// backslash.
std::string report(std::string_view token) { return "{\"token\":\"" + std::string(token) + "\"}"; }

class BridgeRoutes : public ::testing::Test {
protected:
    RoutingHost host;
    // Declared after host because members are built in declaration order and the bridge is given
    // the host at construction.
    RunningBridge bridge{host};
};

// Besides the exact body, the head must carry a JSON content type and no CORS header at all, and a
// hello must never reach the host.
TEST_F(BridgeRoutes, HelloNamesTheProgramAndItsVersion) {
    const auto reply = bridge.get("/v1/hello");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"app\":\"harnwick\",\"version\":\"0.4.1\"}");
    EXPECT_NE(reply.head.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(reply.head.find("Access-Control-"), std::string::npos);
    EXPECT_TRUE(host.accepted.empty());
}

TEST_F(BridgeRoutes, AnythingButTheTwoRoutesIsNotFound) {
    // Routes match only exactly: a query string, a trailing slash, an uppercase path, a lowercase
    // method, an absolute-form target or the wrong method on either route all give 404, and
    // OPTIONS gets no preflight answer.
    for (const std::string_view request : {
             "GET /v1/hello?x=1 HTTP/1.1\r\n\r\n",
             "GET /v1/hello/ HTTP/1.1\r\n\r\n",
             "GET /V1/hello HTTP/1.1\r\n\r\n",
             "get /v1/hello HTTP/1.1\r\n\r\n",
             "POST /v1/hello HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
             "GET /v1/tab HTTP/1.1\r\n\r\n",
             "OPTIONS /v1/tab HTTP/1.1\r\nOrigin: chrome-extension://abc\r\n\r\n",
             "POST /v1/tab?x HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
             "POST http://127.0.0.1/v1/tab HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
             "GET / HTTP/1.0\r\n\r\n",
         }) {
        // send takes the request text as written, so malformed request lines reach the server
        // unchanged.
        const auto reply = bridge.send(request);
        EXPECT_EQ(reply.status, 404) << request;
        EXPECT_EQ(reply.body, "{\"error\":\"not found\"}");
    }
}

TEST_F(BridgeRoutes, HeadIsNotFoundAndItsReplyHasNoBody) {
    const std::string host_line = "Host: " + bridge.host_header() + "\r\n";
    // The next reply on the connection must start right after the header.
    testing::LoopbackClient client(bridge.port());
    ASSERT_TRUE(client.connected());
    // Both requests go out in one write; Connection: close on the second makes the server close
    // afterwards, so read_all returns once both replies are in.
    ASSERT_TRUE(client.send("HEAD /v1/hello HTTP/1.1\r\n" + host_line + "\r\n" +
                            "GET /v1/hello HTTP/1.1\r\n" + host_line +
                            "Connection: close\r\n\r\n"));
    const std::string wire = client.read_all();
    const auto end = wire.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << wire;
    const std::string head = wire.substr(0, end);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 404 ")) << head;
    EXPECT_NE(head.find("Content-Type: application/json"), std::string::npos);
    // The length the body would have had.
    EXPECT_NE(head.find("Content-Length: 21"), std::string::npos) << head;
    // Parsing from just past the blank line proves no body bytes followed the HEAD reply; 21 is
    // the length of the not-found body, one brace, seven for the quoted key, a colon, eleven for
    // the quoted text and the closing brace.
    const auto next = testing::parse_reply(std::string_view(wire).substr(end + 4));
    EXPECT_EQ(next.status, 200) << wire;
    EXPECT_EQ(next.body, "{\"app\":\"harnwick\",\"version\":\"0.4.1\"}");

    // On a connection that closes after it, the header is all that comes.
    testing::LoopbackClient once(bridge.port());
    // An HTTP/1.0 request with no keep-alive ends the connection after one reply, and the reply's
    // status line repeats 1.0.
    ASSERT_TRUE(once.send("HEAD /v1/tab HTTP/1.0\r\n" + host_line + "\r\n"));
    const std::string closed = once.read_all();
    EXPECT_TRUE(closed.starts_with("HTTP/1.0 404 ")) << closed;
    EXPECT_TRUE(closed.ends_with("\r\n\r\n")) << closed;
    EXPECT_NE(closed.find("Content-Length: 21"), std::string::npos) << closed;
}

TEST_F(BridgeRoutes, OnlyExtensionOriginsAreServed) {
    struct Case {
        std::string headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"", 200},
        {"Origin: chrome-extension://abcdef\r\n", 200},
        {"Origin: moz-extension://1234\r\n", 200},
        {"Origin: extension://x\r\n", 200},
        {"Origin: safari-web-extension://x\r\n", 200},
        {"oRiGiN: chrome-extension://abcdef\r\n", 200},
        {"Origin: https://example.com\r\n", 403},
        {"Origin: Chrome-Extension://abcdef\r\n", 403},
        {"Origin: null\r\n", 403},
        {"Origin:\r\n", 403},
        {"Origin: chrome-extension:/\r\n", 403},
        // Only the first Origin header counts.
        {"Origin: chrome-extension://a\r\nOrigin: https://evil.example\r\n", 200},
        {"Origin: https://evil.example\r\nOrigin: chrome-extension://a\r\n", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        const auto hello = bridge.get("/v1/hello", c.headers);
        EXPECT_EQ(hello.status, c.status);
        const auto tab = bridge.post("/v1/tab", report(k_token), c.headers);
        EXPECT_EQ(tab.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(hello.body, "{\"error\":\"forbidden\"}");
            EXPECT_EQ(tab.body, "{\"error\":\"forbidden\"}");
        }
    }
    // The forbidden ones go no further than the origin rule; the rest was accepted.
    EXPECT_EQ(host.accepted.size(), 7u);
    // An unknown route is forbidden too when the origin is foreign.
    EXPECT_EQ(bridge.get("/nowhere", "Origin: https://example.com\r\n").status, 403);
}

TEST_F(BridgeRoutes, OnlyTheLoopbackHostIsServed) {
    const std::string port = std::to_string(bridge.port());
    struct Case {
        std::string host;  // empty: no Host header
        int status;
    };
    // An absent Host is allowed; otherwise it must name a loopback address with exactly the
    // bridge's own port, and a missing port, another port, a suffix after the port or a trailing
    // dot is refused, while the name localhost matches in any case.
    const std::vector<Case> cases = {
        {"", 200},
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LocalHost:" + port, 200},
        {"[::1]:" + port, 200},
        // A page whose own name was pointed at 127.0.0.1.
        {"evil.example:" + port, 403},
        {"evil.example", 403},
        {"127.0.0.1", 403},
        {"127.0.0.1:1", 403},
        {"127.0.0.1:" + port + ".evil.example", 403},
        {"localhost.:" + port, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        // An empty case string means the request goes without a Host line at all.
        const std::string header = c.host.empty() ? "" : "Host: " + c.host + "\r\n";
        const auto reply = bridge.send("GET /v1/hello HTTP/1.1\r\n" + header + "\r\n");
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(reply.body, "{\"error\":\"forbidden\"}");
        }
    }
}

TEST_F(BridgeRoutes, BodiesLargerThanTheLimitAreTooLarge) {
    // Padded with white space after the record, which the reader allows.
    const std::string exact =
        report(k_token) + std::string(k_max_tab_body - report(k_token).size(), ' ');
    // The report is padded with spaces to k_max_tab_body, checked here as 16384 bytes, so the
    // first post sits exactly on the limit and is accepted.
    ASSERT_EQ(exact.size(), 16'384u);
    EXPECT_EQ(bridge.post("/v1/tab", exact).status, 200);
    // One byte over the limit and a hundred thousand over are refused alike with 413.
    for (const std::string& body : {exact + " ", exact + std::string(100'000, ' ')}) {
        const auto reply = bridge.post("/v1/tab", body);
        EXPECT_EQ(reply.status, 413);
        EXPECT_EQ(reply.body, "{\"error\":\"too large\"}");
    }
    // A huge declared length is refused without being sent.
    const auto huge = bridge.send("POST /v1/tab HTTP/1.1\r\nContent-Length: 9000000000\r\n\r\n");
    EXPECT_EQ(huge.status, 413);
    // Only the body exactly at the limit reached the host.
    EXPECT_EQ(host.accepted.size(), 1u);
}

TEST_F(BridgeRoutes, BodiesThatAreNotTabReportsAreBadRequests) {
    const std::string t = std::string(k_token);
    // Refused: non-objects, a missing token, fields of the wrong type, a repeated key, text or a
    // NUL after the record, an unterminated object, the array form with five elements or a
    // non-string element, and a byte that is not valid UTF-8.
    for (const std::string& body : {
             std::string(""),
             std::string("{}"),
             std::string("[]"),
             std::string("null"),
             std::string("\"" + t + "\""),
             "{\"token\":\"" + t + "\",\"url\":null}",
             "{\"token\":\"" + t + "\",\"title\":5}",
             "{\"token\":\"" + t + "\",\"token\":\"" + t + "\"}",
             "{\"token\":\"" + t + "\"} x",
             "{\"token\":\"" + t + "\"}{}",
             // The JSON parser would end the text at the NUL.
             report(t) + std::string("\0GARBAGE", 8),
             report(t) + std::string(1, '\0'),
             "{\"token\":\"" + t + "\"",
             "[\"" + t + "\",\"a\",\"b\",\"c\",\"d\"]",
             "[\"" + t + "\",1]",
             "{\"token\":\"" + t + "\",\"browser\":\"\xff\"}",
         }) {
        const auto reply = bridge.post("/v1/tab", body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_EQ(reply.body, "{\"error\":\"bad request\"}");
    }
    EXPECT_TRUE(host.accepted.empty());
}

// With a 300 ms read deadline the server stops waiting and judges whatever body bytes arrived,
// answering with Connection: close.
TEST(BridgeSlowBody, IsJudgedAsFarAsItArrivedByTheDeadline) {
    RoutingHost host;
    RunningBridge bridge(host, {.read_timeout = 300ms, .write_timeout = 5s, .max_connections = 64});
    const std::string head = "POST /v1/tab HTTP/1.1\r\nHost: " + bridge.host_header() + "\r\n";
    const std::string whole = report(k_token);
    struct Case {
        std::string name;
        std::string sent;  // and then nothing more
        int status;
        std::string body;
    };
    // The chunk header 10 is hex for 16 bytes, but only 12 are sent; in the length cases 200 bytes
    // are declared and fewer arrive.
    const std::vector<Case> cases = {
        {"chunked, cut inside the record",
         head + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + whole.substr(0, 12), 400,
         "{\"error\":\"bad request\"}"},
        {"longer declared than sent, cut inside the record",
         head + "Content-Length: 200\r\n\r\n" + whole.substr(0, 20), 400,
         "{\"error\":\"bad request\"}"},
        // What came is a whole report, and is taken as one.
        {"longer declared than sent, the record whole",
         head + "Content-Length: 200\r\n\r\n" + whole, 200,
         "{\"blocked\":null,\"paired\":true,\"task\":null}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LoopbackClient client(bridge.port());
        ASSERT_TRUE(client.send(c.sent));
        const auto reply = testing::parse_reply(client.read_all());
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_NE(reply.head.find("Connection: close"), std::string::npos) << reply.head;
    }
    // Only the case whose bytes held a whole report reached the host.
    EXPECT_EQ(host.accepted.size(), 1u);
}

TEST_F(BridgeRoutes, ReportsInEitherFormAreAccepted) {
    const std::string t = std::string(k_token);
    for (const std::string& body : {
             // The object form ignores surrounding white space and unknown keys however deep their
             // values; the array form is positional, token then browser, url and title, with one
             // to four strings; absent fields become empty strings.
             report(t),
             "  {\"title\":\"T\",\"extra\":{\"deep\":[1,null]},\"token\":\"" + t + "\"}\r\n",
             "[\"" + t + "\"]",
             "[\"" + t + "\",\"firefox\",\"https://a.example/\",\"T\"]",
         }) {
        EXPECT_EQ(bridge.post("/v1/tab", body).status, 200) << body;
    }
    ASSERT_EQ(host.accepted.size(), 4u);
    EXPECT_EQ(host.accepted[0], (TabReport{t, "", "", ""}));
    EXPECT_EQ(host.accepted[1], (TabReport{t, "", "", "T"}));
    EXPECT_EQ(host.accepted[3], (TabReport{t, "firefox", "https://a.example/", "T"}));
}

TEST_F(BridgeRoutes, NumbersTooLargeForADoubleAreSkippedOrRefusedByTheirField) {
    const std::string t = std::string(k_token);
    // A number out of a double's range in an unknown field is skipped, but in a known text field
    // it makes the whole report a bad request.
    EXPECT_EQ(bridge.post("/v1/tab", "{\"token\":\"" + t + "\",\"zoom\":1e400}").status, 200);
    ASSERT_EQ(host.accepted.size(), 1u);
    EXPECT_EQ(host.accepted[0], (TabReport{t, "", "", ""}));

    const auto reply = bridge.post("/v1/tab", "{\"token\":\"" + t + "\",\"title\":1e400}");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "{\"error\":\"bad request\"}");
    EXPECT_EQ(host.accepted.size(), 1u);
}

TEST_F(BridgeRoutes, OnlyTheExactTokenIsPaired) {
    // Built from the paired token: one character off at the end and one lowercase letter made
    // uppercase, which shows the comparison is exact and case-sensitive.
    std::string wrong_last = std::string(k_token);
    wrong_last.back() = 'e';
    std::string upper = std::string(k_token);
    upper[10] = 'A';
    // A shorter, a longer, a changed and an empty token all answer 401 without reaching the host.
    for (const std::string& token : {std::string(k_token.substr(1)), std::string(k_token) + "0",
                                     wrong_last, upper, std::string()}) {
        const auto reply = bridge.post("/v1/tab", report(token));
        EXPECT_EQ(reply.status, 401) << token;
        EXPECT_EQ(reply.body, "{\"error\":\"not paired\"}");
    }
    EXPECT_TRUE(host.accepted.empty());
}

TEST_F(BridgeRoutes, AnEmptyStoredTokenPairsNoReport) {
    // An empty stored token matches no report, not even one whose token is also empty.
    host.token = std::string();
    for (const std::string& body :
         {report(""), std::string("[\"\"]"), report(k_token), report(" ")}) {
        const auto reply = bridge.post("/v1/tab", body);
        EXPECT_EQ(reply.status, 401) << body;
        EXPECT_EQ(reply.body, "{\"error\":\"not paired\"}");
    }
    EXPECT_TRUE(host.accepted.empty());
    // The program has started all the same.
    EXPECT_EQ(bridge.get("/v1/hello").status, 200);
}

TEST_F(BridgeRoutes, EverythingWaitsUntilTheProgramHasStarted) {
    // With no token at all the program counts as still starting, and that answer comes before the
    // origin, host and route checks.
    host.token.reset();
    for (const auto& reply : {
             bridge.get("/v1/hello"),
             bridge.get("/v1/hello", "Origin: https://example.com\r\n"),
             bridge.post("/v1/tab", report(k_token)),
             bridge.get("/elsewhere"),
             bridge.send("GET /v1/hello HTTP/1.1\r\nHost: evil.example\r\n\r\n"),
         }) {
        EXPECT_EQ(reply.status, 503);
        EXPECT_EQ(reply.body, "{\"error\":\"starting\"}");
    }
}

// Thrown by the first report to check that a std::system_error's message is what gets logged.
const std::error_code k_lock_error = std::make_error_code(std::errc::resource_deadlock_would_occur);

// Throws from its first reports, as a failed allocation, lock or shell call
// would, then answers like the program.
class FailingHost : public RoutingHost {
public:
    // The first call throws a standard exception, the second throws an int, and every later call
    // is accepted normally.
    TabReply accept_tab_report(const TabReport& report) override {
        if (++reports == 1) throw std::system_error(k_lock_error);
        if (reports == 2) throw 7;
        return RoutingHost::accept_tab_report(report);
    }
    int reports = 0;
};

TEST(BridgeFailures, ARequestThatThrowsIsLoggedAndTheNextIsServed) {
    FailingHost host;
    RunningBridge bridge(host);
    ::testing::internal::CaptureStderr();
    // The failed requests' connections close without an answer, at once: a
    // client that kept waiting would see its read time out instead.
    for (int failed = 0; failed < 2; ++failed) {
        // The 60-second read timeout is far longer than the test, so closed_by_peer can only be
        // true because the server closed the connection.
        testing::LoopbackClient client(bridge.port(), std::chrono::seconds(60));
        ASSERT_TRUE(client.send(bridge.post_text("/v1/tab", report(k_token))));
        EXPECT_TRUE(client.closed_by_peer());
    }
    const auto reply = bridge.post("/v1/tab", report(k_token));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(host.accepted.size(), 1u);
    // A standard exception logs its message; anything else logs "unknown exception", one line per
    // failed request.
    EXPECT_EQ(printed, "harnwick: bridge request: " + k_lock_error.message() +
                           "\nharnwick: bridge request: unknown exception\n");
    EXPECT_EQ(bridge.get("/v1/hello").status, 200);
}

}  // namespace
}  // namespace harnwick
