/*
 * Tests the HTTP layer under the bridge: parse_http_request on raw bytes (headers, body limits,
 * malformed input), serialize_http_reply, and a live HttpServer on a loopback port the system
 * picks. The EchoServer fixture runs a receive-and-respond loop on its own thread and answers each
 * request with its method, target, body size and an 'over' mark, so each client test reads from
 * the reply what the server parsed. Those tests cover pipelining, 100-continue, early refusal of
 * large bodies, deadlines kept per connection, clients that never read, and which connection gives
 * way at the connection cap.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/http_message.h"
#include "app/bridge/http_server.h"
#include "tests/support/bridge_client.h"

namespace harnwick {
namespace {

using namespace std::chrono_literals;
using testing::exchange;
using testing::LoopbackClient;
using testing::parse_reply;

std::string post(std::string_view target, std::string_view body,
                 std::string_view extra_headers = "") {
    // Only Host and Content-Length are sent; any extra headers go in before the blank line that
    // ends the head.
    return "POST " + std::string(target) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + std::string(extra_headers) + "\r\n" + std::string(body);
}

// One chunk of `size` bytes, then the last chunk.
std::string fmt_chunk(std::size_t size) {
    char length[32];
    // Chunk sizes are hex, as chunked encoding requires: 20000 is written '4e20'.
    std::snprintf(length, sizeof length, "%zx", size);
    return std::string(length) + "\r\n" + std::string(size, 'c') + "\r\n0\r\n\r\n";
}

TEST(BridgeHttpReader, KeepsMethodTargetAndHeadersAsSent) {
    // Method and header names keep their case, HTTP/1.0 is stored as version 10, and spaces around
    // a value are trimmed. first_header ignores case and returns the earliest match, and a missing
    // Host is not an error.
    const auto request = parse_http_request(
        "get /v1/hello/?a=1 HTTP/1.0\r\norigin: x\r\nOrigin: y\r\nX-Other:  spaced \r\n\r\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "get");
    EXPECT_EQ(request->target, "/v1/hello/?a=1");
    EXPECT_EQ(request->version, 10u);
    ASSERT_EQ(request->headers.size(), 3u);
    EXPECT_EQ(request->headers[0].name, "origin");
    EXPECT_EQ(request->headers[2].value, "spaced");
    EXPECT_EQ(first_header(*request, "ORIGIN"), "x");
    EXPECT_EQ(first_header(*request, "Host"), std::nullopt);
    EXPECT_TRUE(request->body.empty());
    EXPECT_FALSE(request->body_over_limit);
}

TEST(BridgeHttpReader, BodiesStopAtTheReadLimit) {
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t body_size;
        bool over_limit;
    };
    // at_limit is exactly k_http_body_read_limit bytes, so one more byte crosses the limit. The
    // chunked case expects the limit to be below the 20000 bytes of fmt_chunk.
    const std::string at_limit(k_http_body_read_limit, 'a');
    const std::string chunk = fmt_chunk(20'000);
    const std::vector<Case> cases = {
        {"exact read limit", post("/v1/tab", at_limit), k_http_body_read_limit, false},
        {"one under", post("/v1/tab", at_limit.substr(1)), k_http_body_read_limit - 1, false},
        // Declared past the limit: refused before a byte of it is read.
        {"declared huge",
         "POST /v1/tab HTTP/1.1\r\nContent-Length: 99999999999999\r\n\r\n{\"token\"", 0, true},
        {"declared one past", post("/v1/tab", at_limit + "b"), 0, true},
        {"chunked past the limit",
         "POST /v1/tab HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk, 0, true},
        // The sender stopped early: the body is what came.
        {"cut short", "POST /v1/tab HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", 3, false},
        {"chunked",
         "POST /v1/tab HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 3,
         false},
    };
    // An over-limit body is flagged rather than failing the parse. Whether its size was declared
    // or arrived in chunks, the body kept never exceeds the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = parse_http_request(c.bytes);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->body_over_limit, c.over_limit);
        if (!c.over_limit) {
            EXPECT_EQ(request->body.size(), c.body_size);
        }
        EXPECT_LE(request->body.size(), k_http_body_read_limit);
    }
}

TEST(BridgeHttpReader, UnreadableRequestsAreDropped) {
    // Dropped inputs: no bytes at all, a head without its closing blank line, a TLS handshake, an
    // unknown HTTP version, and a request line longer than k_http_header_limit.
    for (const std::string& bytes :
         {std::string(""), std::string("GET /v1/hello HTTP/1.1\r\nHost: x"),
          std::string("\x16\x03\x01\x02\x00 tls hello"), std::string("GET / HTTP/9.9\r\n\r\n"),
          "GET /" + std::string(k_http_header_limit + 10, 'a') + " HTTP/1.1\r\n\r\n"}) {
        EXPECT_FALSE(parse_http_request(bytes)) << bytes.substr(0, 40);
    }
}

TEST(BridgeHttpReader, RepliesCarryTheJsonTypeAndLength) {
    // The head must name the JSON type, give 21 as the byte length of the body, announce
    // Connection: close and carry no Access-Control headers.
    const std::string wire = serialize_http_reply({404, "{\"error\":\"not found\"}"}, 11, false);
    const auto reply = parse_reply(wire);
    EXPECT_EQ(reply.status, 404);
    EXPECT_NE(reply.head.find("Content-Type: application/json"), std::string::npos);
    EXPECT_NE(reply.head.find("Content-Length: 21"), std::string::npos);
    EXPECT_NE(reply.head.find("Connection: close"), std::string::npos);
    EXPECT_EQ(reply.head.find("Access-Control"), std::string::npos);
    EXPECT_EQ(reply.body, "{\"error\":\"not found\"}");
}

// A server that echoes what it read, run on its own thread like the bridge.
class EchoServer : public ::testing::Test {
protected:
    // Every test starts with the default options; tests that need other deadlines or a smaller cap
    // call restart first.
    void SetUp() override { start({}); }
    void TearDown() override {
        // stop must end the receive loop before the join, since the thread leaves it only when
        // receive returns nothing.
        m_server->stop();
        m_thread.join();
    }

    void start(HttpServerOptions options) {
        auto bound = HttpServer::bind("127.0.0.1", 0, options);
        ASSERT_TRUE(bound) << bound.error();
        m_server = std::move(*bound);
        m_thread = std::thread([this] {
            while (auto incoming = m_server->receive()) {
                // The reply encodes what the server parsed: a three-byte POST to /c gives 'POST /c
                // 3', and ' over' is added when the body passed the read limit.
                const std::string body = incoming->request.method + " " + incoming->request.target +
                                         " " + std::to_string(incoming->request.body.size()) +
                                         (incoming->request.body_over_limit ? " over" : "");
                m_server->respond(*incoming, {200, body});
            }
        });
    }

    void restart(HttpServerOptions options) {
        // The running server is stopped and joined before a new one is bound, on a new port.
        TearDown();
        start(options);
    }

    std::uint16_t port() const { return m_server->port(); }

    std::unique_ptr<HttpServer> m_server;
    std::thread m_thread;
};

TEST_F(EchoServer, AnswersRequestsOnOneConnectionInTurn) {
    LoopbackClient client(port());
    ASSERT_TRUE(client.connected());
    // Two requests in one write: both are answered, in order.
    ASSERT_TRUE(
        client.send("GET /a HTTP/1.1\r\nHost: h\r\n\r\nGET /b HTTP/1.1\r\nHost: h\r\n\r\n"));
    // Both requests arrived in one write, so they are parsed one after the other from the same
    // buffer and answered in the order sent.
    EXPECT_EQ(parse_reply(client.read_reply()).body, "GET /a 0");
    EXPECT_EQ(parse_reply(client.read_reply()).body, "GET /b 0");
    ASSERT_TRUE(client.send(post("/c", "xyz")));
    EXPECT_EQ(parse_reply(client.read_reply()).body, "POST /c 3");
}

TEST_F(EchoServer, AsksForTheBodyWhenTheClientWaitsForPermission) {
    LoopbackClient client(port());
    ASSERT_TRUE(
        client.send("POST /t HTTP/1.1\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n"));
    // The interim 100 Continue comes first and is exactly 25 bytes, so read_all(25) stops after
    // it; only then is the body sent.
    EXPECT_EQ(client.read_all(25), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.send("ok"));
    EXPECT_EQ(parse_reply(client.read_reply()).body, "POST /t 2");
}

TEST_F(EchoServer, RefusesAHugeBodyWithoutWaitingForIt) {
    // A server that waited for the body would answer only at its read
    // deadline, long after the client has given up.
    restart({.read_timeout = 1h, .write_timeout = 5s, .max_connections = 64});
    // With a one-hour read timeout, any reply at all shows the server judged the declared length
    // alone and did not wait for the body.
    LoopbackClient client(port());
    ASSERT_TRUE(client.send(
        "POST /t HTTP/1.1\r\nContent-Length: 1000000000000\r\nExpect: 100-continue\r\n\r\n"));
    const auto reply = parse_reply(client.read_all());
    EXPECT_EQ(reply.body, "POST /t 0 over");
    EXPECT_NE(reply.head.find("Connection: close"), std::string::npos);
}

TEST_F(EchoServer, AnswersALargeBodyWhileTheClientIsStillSending) {
    LoopbackClient client(port());
    const std::string body(200'000, 'x');
    ASSERT_TRUE(client.send("POST /t HTTP/1.1\r\nContent-Length: 200000\r\n\r\n"));
    client.send(body);  // may fail part way once the server has answered and gone
    // 200000 declared bytes are past the limit, so the reply comes before the body is read and
    // reports size 0 with 'over'.
    EXPECT_EQ(parse_reply(client.read_reply()).body, "POST /t 0 over");
}

TEST_F(EchoServer, DropsMalformedRequestsAndGoesOn) {
    for (const std::string_view bytes :
         {std::string_view("NOT HTTP AT ALL\r\n\r\n"), std::string_view("\0\0\0\0\r\n\r\n", 8),
          std::string_view("GET / HTTP/1.1\r\nBad Header\r\n\r\n"),
          std::string_view("POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n")}) {
        // Each malformed request, a duplicated Content-Length among them, gets its own connection,
        // which is closed with no reply. The exchange after the loop shows the server still
        // serves.
        LoopbackClient client(port());
        ASSERT_TRUE(client.send(bytes));
        EXPECT_EQ(client.read_all(), "");
    }
    EXPECT_EQ(exchange(port(), "GET /after HTTP/1.1\r\n\r\n").body, "GET /after 0");
}

TEST_F(EchoServer, SlowAndSilentClientsHoldUpOnlyThemselves) {
    // Their deadline is far beyond the quick clients' patience: a server that
    // waited for them would leave the quick ones without an answer.
    restart({.read_timeout = 60s, .write_timeout = 60s, .max_connections = 64});
    // Three connections hold partial input under a 60-second deadline, while each quick client
    // waits 2 seconds, so the quick ones are answered only if every connection is handled on its
    // own.
    LoopbackClient silent(port());
    LoopbackClient half_header(port());
    ASSERT_TRUE(half_header.send("POST /slow HTTP/1.1\r\nContent-"));
    LoopbackClient half_body(port());
    ASSERT_TRUE(half_body.send("POST /slow HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"tok"));
    for (int i = 0; i < 5; ++i) {
        LoopbackClient quick(port(), 2s);
        ASSERT_TRUE(quick.send("GET /quick HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(parse_reply(quick.read_reply()).body, "GET /quick 0");
    }
}

TEST_F(EchoServer, ARequestPastItsDeadlineIsAnsweredWithTheBodyThatCame) {
    restart({.read_timeout = 300ms, .write_timeout = 5s, .max_connections = 64});
    LoopbackClient half_header(port());
    ASSERT_TRUE(half_header.send("POST /slow HTTP/1.1\r\nContent-"));
    LoopbackClient half_body(port());
    ASSERT_TRUE(half_body.send("POST /slow HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"tok"));
    LoopbackClient half_chunked(port());
    ASSERT_TRUE(half_chunked.send(
        "POST /chunks HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n10\r\nde"));

    // Without a whole header there is nothing to answer.
    EXPECT_TRUE(half_header.closed_by_peer());
    // With one, the answer comes at the deadline, and the connection closes.
    for (auto [client, body] :
         {std::pair{&half_body, "POST /slow 5"}, std::pair{&half_chunked, "POST /chunks 5"}}) {
        // With a whole head, the reply at the 300 ms deadline carries the body read so far: 5
        // bytes of the cut content-length body, and 'abc' plus 'de' for the chunked one.
        const auto reply = parse_reply(client->read_all());
        EXPECT_EQ(reply.body, body);
        EXPECT_NE(reply.head.find("Connection: close"), std::string::npos) << reply.head;
    }
    // The deadline closed only the stalled connections; a new one is served as usual.
    EXPECT_EQ(exchange(port(), "GET /later HTTP/1.1\r\n\r\n").body, "GET /later 0");
}

TEST_F(EchoServer, AClientThatNeverReadsHoldsUpOnlyItself) {
    // Its replies could wait a minute to leave: the others are served meanwhile.
    restart({.read_timeout = 60s, .write_timeout = 60s, .max_connections = 64});
    LoopbackClient hoarder(port(), 300ms);
    std::string requests;
    // 500 pipelined requests per send produce replies faster than a client that never reads can
    // take them.
    for (int i = 0; i < 500; ++i) {
        requests += "GET /hoard HTTP/1.1\r\n\r\n";
    }
    // Sends until the server stops reading it, which it does once the
    // replies it cannot deliver have filled the buffers between them.
    int rounds = 0;
    // send fails once the buffers are full and the client's 300 ms timeout runs out. The cap on
    // rounds turns an endless loop into a failure.
    while (hoarder.send(requests)) {
        ASSERT_LT(++rounds, 100'000) << "the server kept reading a client that takes no replies";
    }
    for (int i = 0; i < 5; ++i) {
        LoopbackClient quick(port(), 2s);
        ASSERT_TRUE(quick.send("GET /quick HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(parse_reply(quick.read_reply()).body, "GET /quick 0");
    }
    // Once it reads, its replies come, in order.
    EXPECT_EQ(parse_reply(hoarder.read_reply()).body, "GET /hoard 0");
}

TEST_F(EchoServer, AtTheCapANewcomerIsServedAndAnotherMakesRoom) {
    // An idler kept alive after its answer goes first, even before a client
    // that came earlier and has not finished its request.
    restart({.read_timeout = 5s, .write_timeout = 5s, .max_connections = 2});
    {
        LoopbackClient early(port(), 2s);
        ASSERT_TRUE(early.send("GET /early HTTP/1.1\r\n"));
        LoopbackClient kept(port(), 2s);
        ASSERT_TRUE(kept.send("GET /kept HTTP/1.1\r\n\r\n"));
        ASSERT_EQ(parse_reply(kept.read_reply()).body, "GET /kept 0");
        // This third connection passes the cap of 2. The idle 'kept' connection is closed to make
        // room, while 'early', still in the middle of its head, stays and is answered once it
        // finishes.
        EXPECT_EQ(exchange(port(), "GET /new HTTP/1.1\r\n\r\n").body, "GET /new 0");
        EXPECT_TRUE(kept.closed_by_peer());
        ASSERT_TRUE(early.send("\r\n"));
        EXPECT_EQ(parse_reply(early.read_reply()).body, "GET /early 0");
    }
    // Otherwise the one that has gone longest without a whole request.
    restart({.read_timeout = 5s, .write_timeout = 5s, .max_connections = 2});
    {
        LoopbackClient early(port(), 2s);
        ASSERT_TRUE(early.send("GET /early HTTP/1.1\r\n"));
        LoopbackClient later(port(), 2s);
        ASSERT_TRUE(later.send("GET /later HTTP/1.1\r\n"));
        // Neither earlier connection is idle here, so 'early', which has waited longest for a
        // whole request, is dropped and 'later' stays.
        EXPECT_EQ(exchange(port(), "GET /new HTTP/1.1\r\n\r\n").body, "GET /new 0");
        EXPECT_TRUE(early.closed_by_peer());
        ASSERT_TRUE(later.send("\r\n"));
        EXPECT_EQ(parse_reply(later.read_reply()).body, "GET /later 0");
    }
}

TEST_F(EchoServer, AClientThatSaysNothingTakesNoPlace) {
    // With a cap of 1 and a connection that has sent nothing, the speaking client is still served
    // and the silent one is not closed to make room.
    restart({.read_timeout = 5s, .write_timeout = 5s, .max_connections = 1});
    LoopbackClient silent(port(), 300ms);
    LoopbackClient speaking(port(), 2s);
    ASSERT_TRUE(speaking.send("GET /speaking HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(parse_reply(speaking.read_reply()).body, "GET /speaking 0");
    // Had the silent one held the one place, the newcomer would have taken it.
    EXPECT_FALSE(silent.closed_by_peer());
    // Once it speaks it is served like anyone.
    ASSERT_TRUE(silent.send("GET /silent HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(parse_reply(silent.read_reply()).body, "GET /silent 0");
}

TEST(BridgeHttpServer, ReportsAPortThatIsTaken) {
    // Port 0 lets the system choose. Binding that port again must fail, as must an address that
    // does not parse.
    auto first = HttpServer::bind("127.0.0.1", 0);
    ASSERT_TRUE(first);
    auto second = HttpServer::bind("127.0.0.1", (*first)->port());
    EXPECT_FALSE(second);
    EXPECT_FALSE(HttpServer::bind("not an address", 0));
}

}  // namespace
}  // namespace harnwick
