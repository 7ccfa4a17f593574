// Accepted tab reports against the real state, store and publish tail, through
// a real loopback server; and setup's bridge step.

#include <gtest/gtest.h>

#include <pthread.h>

#include <future>
#include <memory>
#include <string>

#include "app/base/clock.h"
#include "app/bridge/bridge.h"
#include "app/engine/app_state.h"
#include "app/records/settings.h"
#include "app/store/store.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/memory_shell.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace harnwick {
namespace {

using testing::RunningBridge;

constexpr std::string_view k_paired_token = "00112233445566778899aabbccddeeff";
constexpr std::int64_t k_now = 1'800'000'000;

// Splices extra before the closing brace, so a test can add keys, including a second url that
// makes the report a bad request.
std::string report_of(std::string_view url, std::string_view extra = "") {
    return "{\"token\":\"" + std::string(k_paired_token) + "\",\"browser\":\"firefox\",\"url\":\"" +
           std::string(url) + "\",\"title\":\"A Page\"" + std::string(extra) + "}";
}

// The session began 120 seconds before k_now, so any cycle given is two minutes in when a report
// arrives.
ActiveSession session_with(std::optional<Cycle> cycle) {
    ActiveSession session;
    session.task = "Write the report";
    session.id = 1;
    session.started_at = k_now - 120;
    session.cycle = cycle;
    return session;
}

class BridgeState : public ::testing::Test {
protected:
    // The state is opened with default settings and the paired token, wrapped in a lock and kept
    // by the shell before the bridge starts, so the first request already finds a started program.
    void SetUp() override {
        auto opened = testing::state_with_catalog(m_tmp.path());
        ASSERT_TRUE(opened) << opened.error();
        opened->settings = default_settings();
        opened->pair_token = std::string(k_paired_token);
        m_lock = std::make_shared<AppStateLock>(std::move(*opened));
        shell.add_configured_windows();
        shell.kept().state.keep(m_lock);
        bridge = std::make_unique<RunningBridge>(host);
    }
    void TearDown() override { bridge.reset(); }

    LockedState state() { return m_lock->lock(); }

    testing::TempDir m_tmp;
    // Every time the tests expect to be recorded equals k_now, this clock's reading.
    ManualClock clock{k_now};
    std::shared_ptr<AppStateLock> m_lock;
    testing::MemoryShell shell;
    testing::ScriptedPlatform platform;
    AppBridgeHost host{App{shell, platform}};
    std::unique_ptr<RunningBridge> bridge;
};

// A paired report with no session records the contact time and the page, then publishes a state
// event showing the extension as connected.
TEST_F(BridgeState, AReportWithoutASessionIsRecordedAndPublished) {
    const auto reply = bridge->post("/v1/tab", report_of("https://www.youtube.com/watch?v=1"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"blocked\":null,\"paired\":true,\"task\":null}");
    {
        auto s = state();
        EXPECT_EQ(s->extension_contact_at, k_now);
        EXPECT_EQ(s->last_tab_report,
                  (LastTabReport{"firefox", "https://www.youtube.com/watch?v=1", "A Page", k_now}));
    }
    const auto events = shell.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "state");
    EXPECT_NE(events.back().payload.find("\"connected\":true"), std::string::npos)
        << events.back().payload;

    // A hello alone changes nothing.
    shell.clear_events();
    EXPECT_EQ(bridge->get("/v1/hello").status, 200);
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(BridgeState, ATokenOnlyReportIsKeptAsEmptyTexts) {
    const auto reply =
        bridge->post("/v1/tab", "{\"token\":\"" + std::string(k_paired_token) + "\"}");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"blocked\":null,\"paired\":true,\"task\":null}");
    EXPECT_EQ(state()->last_tab_report, (LastTabReport{"", "", "", k_now}));
}

// A wrong token, a repeated url key and a foreign origin are refused with 401, 400 and 403, and
// none of them touches the state or publishes an event.
TEST_F(BridgeState, RefusedReportsLeaveTheStateAlone) {
    EXPECT_EQ(bridge
                  ->post("/v1/tab", "{\"token\":\"" + std::string(k_paired_token.substr(1)) + "\"}")
                  .status,
              401);
    EXPECT_EQ(bridge->post("/v1/tab", report_of("https://a.example/", ",\"url\":\"x\"")).status,
              400);
    EXPECT_EQ(bridge
                  ->post("/v1/tab", report_of("https://a.example/"),
                         "Origin: https://a.example\r\n")
                  .status,
              403);
    auto s = state();
    EXPECT_EQ(s->extension_contact_at, std::nullopt);
    EXPECT_EQ(s->last_tab_report, std::nullopt);
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(BridgeState, BlockedPagesAreNamedOnlyDuringWork) {
    struct Case {
        std::string name;
        std::optional<Cycle> cycle;
        std::string url;
        std::string blocked;
    };
    const std::string none = "null";
    const std::string entertainment = "{\"label\":\"Entertainment\"}";
    // A cycle of one minute of work and five of break, two minutes in, falls inside the break, so
    // nothing is blocked; with twenty-five minutes of work it is still work time. With no cycle,
    // the session blocks throughout.
    const std::vector<Case> cases = {
        {"open session, listed page", std::nullopt, "https://m.youtube.com/x", entertainment},
        {"open session, plain host", std::nullopt, "https://www.youtube.com/watch", entertainment},
        // The root's dot names the same site and cannot slip past the block.
        {"open session, dotted host", std::nullopt, "https://www.youtube.com./watch",
         entertainment},
        {"open session, other page", std::nullopt, "https://docs.example/", none},
        {"not an address", std::nullopt, "about:blank", none},
        // Started two minutes ago after one minute of work: inside the break.
        {"break", Cycle{1, 5, std::nullopt}, "https://www.youtube.com/", none},
        {"work phase", Cycle{25, 5, std::nullopt}, "https://www.youtube.com/", entertainment},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state()->session = session_with(c.cycle);
        const auto reply = bridge->post("/v1/tab", report_of(c.url));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body,
                  "{\"blocked\":" + c.blocked + ",\"paired\":true,\"task\":\"Write the report\"}");
    }
}

TEST_F(BridgeState, AnAllowListBlocksEverythingElse) {
    auto session = session_with(std::nullopt);
    // Only the listed host passes; every other page is blocked under the allow list's own label.
    session.allow_only = AllowList{{}, {"docs.example"}};
    state()->session = session;
    EXPECT_EQ(bridge->post("/v1/tab", report_of("https://docs.example/a")).body,
              "{\"blocked\":null,\"paired\":true,\"task\":\"Write the report\"}");
    EXPECT_EQ(bridge->post("/v1/tab", report_of("https://news.example/")).body,
              "{\"blocked\":{\"label\":\"Anything outside this session's list\"},\"paired\":true,"
              "\"task\":\"Write the report\"}");
}

// Without any kept state the host answers 503 even to a foreign origin, as before startup.
TEST(BridgeStarting, AnswersStartingUntilTheStateIsHandedOver) {
    testing::MemoryShell shell;
    testing::ScriptedPlatform platform;
    AppBridgeHost host{App{shell, platform}};
    RunningBridge bridge(host);
    const auto reply = bridge.get("/v1/hello", "Origin: https://example.com\r\n");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "{\"error\":\"starting\"}");
}

TEST(BridgeStep, GoesOnWithoutTheExtensionWhenEveryPortIsBusy) {
    // Ports taken by "other programs": servers of our own on ports the system chose.
    std::vector<std::unique_ptr<HttpServer>> taken;
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < 3; ++i) {
        // Port 0 lets the system choose, so these servers hold real ports that the step then finds
        // busy.
        auto server = HttpServer::bind("127.0.0.1", 0);
        ASSERT_TRUE(server);
        ports.push_back((*server)->port());
        taken.push_back(std::move(*server));
    }
    testing::MemoryShell shell;
    testing::ScriptedPlatform platform;
    auto lock = std::make_shared<AppStateLock>(AppState{});
    shell.kept().state.keep(lock);

    ::testing::internal::CaptureStderr();
    // All three ports are busy, yet the step still reports success, prints one line and leaves the
    // bridge port unset.
    const auto started = bridge_step(App{shell, platform}, ports);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started);
    EXPECT_EQ(printed, "harnwick: browser bridge ports are busy; extension disabled\n");
    EXPECT_EQ(lock->lock()->bridge_port, std::nullopt);
}

TEST(BridgeStep, TakesTheFirstFreePortAndServesOnIt) {
    auto busy = HttpServer::bind("127.0.0.1", 0);
    ASSERT_TRUE(busy);
    std::uint16_t free_port = 0;
    {
        // The probe's server is released when this scope ends, so its port is free for the step to
        // take.
        auto probe = HttpServer::bind("127.0.0.1", 0);
        ASSERT_TRUE(probe);
        free_port = (*probe)->port();
    }
    // The thread runs for the rest of the process, as in the program, so what
    // it reaches must too.
    static testing::MemoryShell shell;
    static testing::ScriptedPlatform platform;
    auto lock = std::make_shared<AppStateLock>(AppState{});
    lock->lock()->pair_token = std::string(k_paired_token);
    shell.kept().state.keep(lock);

    // The ports are tried in order; the first is held by busy, so the step must move on to the
    // second.
    const std::vector<std::uint16_t> ports = {(*busy)->port(), free_port};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(bridge_step(App{shell, platform}, ports));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(lock->lock()->bridge_port, free_port);
    // Sent with no Host or Origin header, which the routing rules allow.
    const auto reply = testing::exchange(free_port, "GET /v1/hello HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status, 200);
}

TEST(BridgeThread, RunsItsBodyOnAThreadNamedForTheBridge) {
    std::promise<std::string> named;
    std::future<std::string> name = named.get_future();
    ASSERT_TRUE(spawn_bridge_thread([named = std::move(named)]() mutable {
        char text[64] = {};
        // The buffer starts zeroed, so the text stays terminated however much the call writes into
        // it.
        pthread_getname_np(pthread_self(), text, sizeof text);
        named.set_value(text);
    }));
    EXPECT_EQ(name.get(), "harnwick-bridge");
}

}  // namespace
}  // namespace harnwick
