// The setup step on a real store in a temporary folder, the in-memory shell
// and the scripted platform: what each step reads and hands on, the order of
// the steps, the threads it starts, the failures that end a start and those
// after which the program goes on, and the start at login.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/bridge/http_server.h"
#include "app/records/catalog.h"
#include "app/records/settings.h"
#include "app/store/store_settings.h"
#include "app/surfaces/tray.h"
#include "app/updates/pending.h"
#include "tests/startup/startup_fixture.h"
#include "tests/support/store_raw.h"

namespace harnwick {
namespace {

// The same instant as the fixture's clock, so rows written here sit at known distances from the
// time setup sees.
constexpr std::int64_t k_now = 1'797'336'000;

// Stores settings as the program does, serialized under k_settings_key. An ASSERT failing here
// only returns from this helper, and the calling test goes on.
void store_settings(Store& db, const Settings& settings) {
    const auto text = serialize_settings(settings);
    ASSERT_TRUE(text);
    ASSERT_TRUE(set_setting(db, k_settings_key, *text));
}

// Default settings with onboarding done, which a start at login needs before setup will hide the
// main window.
Settings onboarded_settings() {
    Settings settings = default_settings();
    settings.onboarded = true;
    return settings;
}

// Inserts a session for "Write the report" that started ten minutes before k_now unless told
// otherwise. Passing an end time also sets the flag that follows it, and such a session comes back
// locked. Returns the new id, or 0 after recording a failed insert.
std::int64_t store_session(Store& db, std::optional<std::int64_t> ends_at,
                           std::int64_t started_at = k_now - 600) {
    const auto id =
        insert_session(db, {"Write the report", started_at, ends_at, ends_at.has_value(), "{}"});
    EXPECT_TRUE(id) << id.error().text();
    return id.value_or(0);
}

// Runs the callable while capturing stderr and returns what was printed, which is where setup
// writes its warnings.
std::string stderr_of(const std::function<void()>& run) {
    ::testing::internal::CaptureStderr();
    run();
    return ::testing::internal::GetCapturedStderr();
}

// A previous run leaves settings, a decision, a schedule day, an open session and its focus time.
// Each must reach the single state that setup hands to the shell.
TEST_F(StartupTest, ReadsTheStoreIntoTheOneState) {
    Settings stored = onboarded_settings();
    // The padded shortcut, low goal and two spellings of one custom block give normalize_settings
    // values it may change.
    stored.shortcut = "  Ctrl+Alt+K ";
    stored.daily_goal_mins = 5;
    stored.blocks.custom = {" Notes.exe", "notes.exe"};
    std::int64_t session_id = 0;
    {
        // The Store is destroyed at the end of this block, before setup opens the same file.
        Store db = world.previous_run_store();
        store_settings(db, stored);
        ASSERT_TRUE(upsert_decision(db, "write the report", "site:docs.example",
                                    DecisionVerdict::on_task, "user", k_now - 99));
        ASSERT_TRUE(set_setting(db, "schedule_fired", "2026-12-14"));
        // Ends twenty minutes after k_now, so setup treats the session as still running and
        // restores it.
        session_id = store_session(db, k_now + 1200);
        ASSERT_TRUE(save_session_focus(db, session_id, 300));
    }

    ASSERT_TRUE(world.setup());

    auto state = world.state()->lock();
    EXPECT_TRUE(state->db.is_open());
    EXPECT_FALSE(state->catalog.categories.empty());
    // Memory holds the normalized form; the trimmed shortcut on the next line is one visible
    // effect of that.
    EXPECT_EQ(state->settings, normalize_settings(stored));
    EXPECT_EQ(state->settings.shortcut, "Ctrl+Alt+K");
    // The one stored user decision becomes exactly one on-task mark.
    EXPECT_EQ(state->on_task_marks.size(), 1u);
    EXPECT_EQ(state->schedule_fired, "2026-12-14");
    ASSERT_TRUE(state->session);
    EXPECT_EQ(state->session->id, session_id);
    EXPECT_EQ(state->session->task, "Write the report");
    EXPECT_EQ(state->session->ends_at, k_now + 1200);
    EXPECT_TRUE(state->session->locked);
    EXPECT_EQ(state->session_focus, 300);
    // A pairing token of 32 hex digits, made and stored at this first start.
    EXPECT_EQ(state->pair_token.size(), 32u);
    // Only digits and lower-case letters a to f are allowed, with no upper-case hex.
    EXPECT_TRUE(std::ranges::all_of(state->pair_token, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }));
    // Raw SQL reads what the file holds, apart from what setup kept in memory.
    testing::RawDb raw(world.database_path());
    EXPECT_EQ(raw.query_text("SELECT value FROM settings WHERE key = 'pair_token'"),
              state->pair_token);
    // Only the copy in memory is normalised.
    EXPECT_EQ(raw.query_text("SELECT value FROM settings WHERE key = 'settings'"),
              serialize_settings(stored).value());
    // The recording bridge is given port 0, so the system picks the port. A nonzero value shows
    // setup stored the port actually bound.
    ASSERT_TRUE(state->bridge_port);
    EXPECT_NE(*state->bridge_port, 0);
}

TEST_F(StartupTest, StepsRunInTheirOrderAndStartTheBridgeAndPollThreads) {
    // A second monitor makes setup create a nudge and a block window with the suffix -2 for it.
    world.shell.set_monitors({{1.0, 0, 0, 1920, 1080}, {1.0, 1920, 0, 1280, 1024}});
    {
        Store db = world.previous_run_store();
        store_settings(db, onboarded_settings());
    }
    // Drops the calls made while preparing, so only setup's own calls are compared.
    world.shell.clear_calls();

    // ASSERT inside the lambda only leaves the lambda, and the checks below still run after a
    // failed setup.
    const std::string printed = stderr_of([&] {
        ASSERT_TRUE(world.setup({"harnwick", "--autostart"}));
    });

    // A start in which every step succeeds prints no warning at all.
    EXPECT_EQ(printed, "");
    // The data folder comes first, then the tray, the windows per monitor and the stored shortcut.
    // Hiding the main window comes last, because this start is at login after onboarding.
    EXPECT_EQ(world.shell.calls(),
              (std::vector<std::string>{"data_folder", "build_tray main", "monitors",
                                        "create nudge-2", "create block-2",
                                        "register_shortcut Ctrl+Alt+L", "hide main"}));
    EXPECT_TRUE(world.shell.kept().tray.get());
    ASSERT_TRUE(world.shell.tray());
    EXPECT_EQ(world.shell.tray()->tooltip, "Harnwick");
    ASSERT_TRUE(world.shell.kept().pending.get());
    // Setup hands the shell a pending-update holder that starts empty.
    EXPECT_FALSE(world.shell.kept().pending.get()->holds_update());
    EXPECT_EQ(world.shell.registered_shortcuts().size(), 1u);

    // Both threads under their names, each with this shell; the bridge with
    // the server on the port recorded in the state before it started.
    auto started = world.record->wait_for(2);
    ASSERT_EQ(started.size(), 2u);
    // The two threads may record in either order, so they are sorted by name before being checked.
    std::ranges::sort(started, {}, &StartedThread::name);
    EXPECT_EQ(started[0].name, "harnwick-bridge");
    EXPECT_EQ(started[0].shell, &world.shell);
    EXPECT_EQ(started[0].server_port, world.state()->lock()->bridge_port);
    EXPECT_EQ(started[1].name, "harnwick-poll");
    EXPECT_EQ(started[1].shell, &world.shell);
}

TEST_F(StartupTest, AStaleSessionIsClosedAsOfThisStart) {
    std::int64_t id = 0;
    {
        Store db = world.previous_run_store();
        // Started an hour before k_now and due to end a minute before it, so the session is stale
        // when setup runs.
        id = store_session(db, k_now - 60, k_now - 3600);
    }
    ASSERT_TRUE(world.setup());
    {
        auto state = world.state()->lock();
        EXPECT_EQ(state->session, std::nullopt);
        EXPECT_EQ(state->wrap_secs, std::nullopt);
    }
    testing::RawDb raw(world.database_path());
    // The stale row is closed at the start's clock time, not at its planned end.
    EXPECT_EQ(raw.query_int("SELECT ended_at FROM sessions WHERE id = " + std::to_string(id)),
              k_now);
}

// Two setups on one data folder: the second finds the stored token, so the platform's random
// source is asked only once.
TEST_F(StartupTest, ThePairingTokenIsMadeOnceAndKept) {
    ASSERT_TRUE(world.setup());
    const std::string first = world.state()->lock()->pair_token;

    // The next start of the program on the same data folder.
    testing::MemoryShell again;
    // A fresh shell on the same data folder and platform stands for the program's next run.
    again.set_data_folder(world.data_folder());
    again.add_configured_windows();
    ASSERT_TRUE(app_setup(App{again, world.platform}, std::vector<std::string>{"harnwick"},
                          world.threads));
    EXPECT_EQ(again.kept().state.get()->lock()->pair_token, first);
    EXPECT_EQ(world.platform.count_calls("random"), 1u);
}

TEST_F(StartupTest, TheStoredShortcutIsRegisteredOrLeftOffWhenTaken) {
    const Shortcut ctrl_alt_l = parse_shortcut_text("Ctrl+Alt+L").value();
    struct Case {
        const char* name;
        std::string shortcut;
        bool held_elsewhere;
        std::vector<Shortcut> registered;
        std::string printed;
    };
    // A shortcut held by another program makes setup print two lines, the registration error and
    // the decision to leave it off, and register nothing. An empty shortcut registers nothing and
    // prints nothing.
    const std::vector<Case> cases = {
        {"free", "Ctrl+Alt+L", false, {ctrl_alt_l}, ""},
        {"taken",
         "Ctrl+Alt+L",
         true,
         {},
         "harnwick: register shortcut Ctrl+Alt+L: Ctrl+Alt+L is held by another application\n"
         "harnwick: shortcut Ctrl+Alt+L is taken; leaving it off\n"},
        {"none wanted", "", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh StartWorld per case, so no registration or stored setting carries over between
        // cases.
        StartWorld start;
        {
            Store db = start.previous_run_store();
            Settings settings = default_settings();
            settings.shortcut = c.shortcut;
            store_settings(db, settings);
        }
        if (c.held_elsewhere) start.shell.hold_shortcut_elsewhere(ctrl_alt_l);
        const std::string printed = stderr_of([&] { ASSERT_TRUE(start.setup()); });
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(start.shell.registered_shortcuts(), c.registered);
        // The text stays, so the pages still show what the user chose.
        EXPECT_EQ(start.state()->lock()->settings.shortcut, c.shortcut);
    }
}

// Each case breaks one step and expects an error whose text begins with that step's name. The
// state reaches the shell after the session is read and before the tray is built, so only the tray
// and window cases leave a state behind.
TEST_F(StartupTest, FailuresThatEndTheStartStopItWhereTheyHappen) {
    struct Case {
        const char* name;
        std::function<void(StartWorld&)> prepare;
        std::string error_start;
        bool state_handed_over;
    };
    const std::vector<Case> cases = {
        {"no data folder", [](StartWorld& w) { w.shell.fail("data_folder"); },
         "data folder: data_folder failed", false},
        {"a data folder that cannot be made",
         [](StartWorld& w) {
             // A plain file where the data folder's parent should be a folder, so the data folder
             // cannot be created below it.
             testing::write_file_bytes(w.data_folder().parent_path() / "file", "");
             w.shell.set_data_folder(w.data_folder().parent_path() / "file" / "com.harnwick.app");
         },
         "open the database: ", false},
        {"a database that cannot be opened",
         [](StartWorld& w) {
             std::filesystem::remove_all(w.data_folder());
             // A folder sits where the database file should be, so the store cannot open it.
             std::filesystem::create_directories(w.database_path());
         },
         "open the database: ", false},
        {"a pairing token that cannot be stored",
         [](StartWorld& w) {
             (void)w.previous_run_store();
             // The trigger refuses only the insert of the pair_token key, so the rest of the
             // settings table stays writable.
             testing::RawDb(w.database_path())
                 .exec(
                     "CREATE TRIGGER no_token BEFORE INSERT ON settings "
                     "WHEN NEW.key = 'pair_token' BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         "pairing token: ", false},
        {"no random bytes for a token", [](StartWorld& w) { w.platform.fail("random"); },
         "pairing token: ", false},
        {"an open session row that cannot be read",
         [](StartWorld& w) {
             (void)w.previous_run_store();
             // A session row without an end whose task is a blob rather than text: setup finds it
             // open but cannot read it.
             testing::RawDb(w.database_path())
                 .exec("INSERT INTO sessions (task, started_at, locked) VALUES (x'00ff', " +
                       std::to_string(k_now - 60) + ", 0)");
         },
         "open session: ", false},
        {"a stale session row that cannot be closed",
         [](StartWorld& w) {
             {
                 Store db = w.previous_run_store();
                 // A session due to end a minute ago is stale, so setup must update it, and the
                 // trigger below refuses every update.
                 store_session(db, k_now - 60);
             }
             testing::RawDb(w.database_path())
                 .exec(
                     "CREATE TRIGGER no_close BEFORE UPDATE ON sessions "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         "open session: ", false},
        {"no tray", [](StartWorld& w) { w.shell.fail("build_tray"); },
         "tray: build_tray main failed", true},
        {"no surface window for the second monitor",
         [](StartWorld& w) {
             // The second monitor makes setup create the -2 windows, and creating the block one
             // fails.
             w.shell.set_monitors({{1.0, 0, 0, 1920, 1080}, {1.0, 1920, 0, 1920, 1080}});
             w.shell.fail("create", "block-2");
         },
         "surface windows: create block-2 failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWorld start;
        {
            Store db = start.previous_run_store();
            store_settings(db, onboarded_settings());
        }
        c.prepare(start);
        const auto result = start.setup({"harnwick", "--autostart"});
        ASSERT_FALSE(result);
        // Only the start of the message is compared, because the rest comes from the database or
        // the file system.
        EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
        EXPECT_EQ(start.state() != nullptr, c.state_handed_over);
        // Nothing after the failing step ran.
        EXPECT_EQ(start.shell.count_calls("register_shortcut"), 0u);
        EXPECT_TRUE(start.shell.window("main")->visible);
        EXPECT_FALSE(start.shell.kept().pending.get());
        if (start.state()) {
            EXPECT_EQ(start.state()->lock()->bridge_port, std::nullopt);
        }
    }
}

// Each case takes away one thing setup can do without. Setup must still succeed, print exactly one
// warning line, hand over a state and register the shortcut.
TEST_F(StartupTest, TheProgramRunsOnWithoutWhatCannotBeHad) {
    struct Case {
        const char* name;
        std::function<void(StartWorld&)> prepare;
        std::string printed_start;
        std::function<void(StartWorld&)> check;
    };
    // Ports taken by other programs: servers of our own on ports the system chose.
    std::vector<std::unique_ptr<HttpServer>> taken;
    // The servers stay in `taken` until the test ends, keeping their ports bound for every case.
    std::vector<std::uint16_t> busy_ports;
    for (int i = 0; i < 3; ++i) {
        auto server = HttpServer::bind("127.0.0.1", 0);
        ASSERT_TRUE(server);
        busy_ports.push_back((*server)->port());
        taken.push_back(std::move(*server));
    }
    const std::vector<Case> cases = {
        {"busy bridge ports", [&](StartWorld& w) { w.threads.bridge_ports = busy_ports; },
         "harnwick: browser bridge ports are busy; extension disabled\n",
         [](StartWorld& w) {
             // No bridge port is recorded, and only the poll thread starts.
             EXPECT_EQ(w.state()->lock()->bridge_port, std::nullopt);
             // The poll thread alone.
             const auto started = w.record->wait_for(1);
             ASSERT_EQ(started.size(), 1u);
             EXPECT_EQ(started[0].name, "harnwick-poll");
         }},
        {"an unreadable schedule day",
         [](StartWorld& w) {
             (void)w.previous_run_store();
             testing::RawDb(w.database_path())
                 .exec("INSERT INTO settings (key, value) VALUES ('schedule_fired', x'ff')");
         },
         "harnwick: schedule: ",
         [](StartWorld& w) { EXPECT_EQ(w.state()->lock()->schedule_fired, std::nullopt); }},
        {"unreadable settings",
         [](StartWorld& w) {
             Store db = w.previous_run_store();
             // Text that does not parse as JSON, so setup falls back to default settings.
             ASSERT_TRUE(set_setting(db, k_settings_key, "{not json"));
         },
         "harnwick: settings: ",
         [](StartWorld& w) { EXPECT_EQ(w.state()->lock()->settings, default_settings()); }},
        {"an unreadable history",
         [](StartWorld& w) {
             (void)w.previous_run_store();
             testing::RawDb(w.database_path())
                 .exec("INSERT INTO decisions VALUES (x'ff', 'site:a', 'on_task', 'user', 1)");
         },
         "harnwick: read history: ",
         [](StartWorld& w) { EXPECT_TRUE(w.state()->lock()->on_task_marks.empty()); }},
        {"a damaged database file",
         [](StartWorld& w) {
             std::filesystem::create_directories(w.data_folder());
             // 4096 bytes that are not a database. Setup sets the file aside under a name starting
             // with harnwick.db.corrupt- and goes on with a new store, so defaults load and a new
             // token is made.
             testing::write_file_bytes(w.database_path(), std::string(4096, 'x'));
         },
         "harnwick: ",
         [](StartWorld& w) {
             const auto set_aside = std::ranges::count_if(
                 std::filesystem::directory_iterator(w.data_folder()), [](const auto& entry) {
                     return entry.path().filename().string().starts_with("harnwick.db.corrupt-");
                 });
             EXPECT_EQ(set_aside, 1);
             auto state = w.state()->lock();
             EXPECT_EQ(state->settings, default_settings());
             EXPECT_EQ(state->pair_token.size(), 32u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWorld start;
        c.prepare(start);
        const std::string printed = stderr_of([&] { ASSERT_TRUE(start.setup()); });
        EXPECT_TRUE(printed.starts_with(c.printed_start)) << printed;
        // Exactly one newline: a single warning line, with nothing else printed.
        EXPECT_EQ(std::ranges::count(printed, '\n'), 1) << printed;
        ASSERT_TRUE(start.state());
        c.check(start);
        EXPECT_EQ(start.shell.registered_shortcuts().size(), 1u);
    }
}

TEST_F(StartupTest, AStartAtLoginWaitsInTheTrayOnlyWhenThereIsNothingToShow) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool onboarded;
        bool open_session;
        bool main_hidden;
    };
    // Only an argument exactly equal to "--autostart", in any position and even repeated, marks a
    // start at login. Even then the main window is hidden only after onboarding and when no
    // session is open.
    const std::vector<Case> cases = {
        {"at login after onboarding", {"harnwick", "--autostart"}, true, false, true},
        {"at login before onboarding", {"harnwick", "--autostart"}, false, false, false},
        {"at login with a session to restore", {"harnwick", "--autostart"}, true, true, false},
        {"by hand", {"harnwick"}, true, false, false},
        {"a longer argument", {"harnwick", "--autostartx"}, true, false, false},
        {"another case", {"harnwick", "--Autostart"}, true, false, false},
        {"mixed and repeated",
         {"harnwick", "-v", "--autostart", "x", "--autostart"},
         true,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWorld start;
        {
            Store db = start.previous_run_store();
            Settings settings = default_settings();
            settings.onboarded = c.onboarded;
            store_settings(db, settings);
            // An end after k_now keeps the session open, so there is something to show.
            if (c.open_session) store_session(db, k_now + 600);
        }
        ASSERT_TRUE(start.setup(c.args));
        EXPECT_EQ(start.shell.count_calls("hide main"), c.main_hidden ? 1u : 0u);
        EXPECT_EQ(start.shell.window("main")->visible, !c.main_hidden);
    }
}

// With no main window in the shell, the hide step is skipped and setup still succeeds.
TEST_F(StartupTest, AStartAtLoginWithoutAMainWindowGoesOn) {
    StartWorld start;
    testing::MemoryShell bare;  // no configured windows
    bare.set_data_folder(start.data_folder());
    {
        Store db = start.previous_run_store();
        store_settings(db, onboarded_settings());
    }
    EXPECT_TRUE(app_setup(App{bare, start.platform},
                          std::vector<std::string>{"harnwick", "--autostart"}, start.threads));
    // No hide call of any kind reaches the bare shell.
    EXPECT_EQ(bare.count_calls("hide"), 0u);
}

TEST(SetupThreadsTest, TheProgramRunsTheRealBodiesOnTheBridgePorts) {
    const SetupThreads program;
    // A default-constructed SetupThreads is what the program uses: the fixed bridge ports and the
    // real thread functions.
    EXPECT_TRUE(std::ranges::equal(program.bridge_ports, k_bridge_ports));
    using Body = void (*)(App);
    using BridgeBody = void (*)(std::unique_ptr<HttpServer>, App);
    // target<> returns the stored plain function pointer, and null if the std::function holds
    // anything else, such as a lambda.
    ASSERT_TRUE(program.poll_body.target<Body>());
    EXPECT_EQ(*program.poll_body.target<Body>(), &poll_thread_main);
    ASSERT_TRUE(program.bridge_body.target<BridgeBody>());
    EXPECT_EQ(*program.bridge_body.target<BridgeBody>(), &bridge_thread_main);
    // The update settings come with a sleep function and an updater factory already set.
    EXPECT_TRUE(program.updates.sleep);
    EXPECT_TRUE(program.updates.make_updater);
}

}  // namespace
}  // namespace harnwick
