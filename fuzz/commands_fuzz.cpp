// Pages that misbehave: arbitrary command names and argument objects through
// the dispatcher, over the store and the in-memory shell, with the
// clock moving, shell services failing, the poller's drift and the shortcut
// pressed in between.
//
// An input is lines. "name args" calls a command with the rest of the line as
// its argument text; "~N" moves the clock N seconds on; "!op" makes a shell
// service fail from then on; "%" puts up a drift nudge and a block as the
// poller would; "^" and "v" press and release the shortcut.
//
// After every step:
//   - a name in the table got exactly one reply, any other name none;
//   - every reply is valid JSON, an error a JSON string;
//   - an argument that could not be read changed nothing (state, store, windows);
//   - a press sent one "shortcut" event and a release none;
//   - no shell call happened under the state lock (the shell reports it);
//   - the running session is the store's one open row, with a clean task, at
//     most 5 clean steps, a cycle within its bounds, a lock only with an end
//     and a clean allow-list;
//   - the settings in memory are the stored ones, with a normalised schedule,
//     a trimmed shortcut and a goal within 10 to 720 minutes;
//   - the shell holds at most the stored shortcut;
//   - the state record writes as valid JSON.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "app/base/unicode_text.h"
#include "app/commands/command_dispatcher.h"
#include "app/commands/session_commands.h"
#include "app/commands/shortcut_commands.h"
#include "app/engine/app_state.h"
#include "app/engine/snapshot.h"
#include "app/records/catalog.h"
#include "app/rules/target.h"
#include "app/store/store_settings.h"
#include "app/surfaces/tray.h"
#include "fuzz/memory_vfs.h"
#include "fuzz/plain_heap.h"
#include "tests/support/memory_shell.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/store_raw.h"

namespace {

using namespace harnwick;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "commands_fuzz: %s\n", what);
        std::abort();
    }
}

// The in-memory shell and the raw database report through GoogleTest; here a
// report is a crash.
class AbortOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        std::fprintf(stderr, "commands_fuzz: %s\n", result.message());
        std::abort();
    }
};

constexpr std::int64_t k_start = 1'797'336'000;
constexpr std::size_t k_max_steps = 64;

// One store for the whole run, emptied before every input. Its files are kept
// in memory (SQLite sees them as a file system of the target's own): a write
// costs no system call, and a fuzzing process that is killed, as fork mode
// does with its jobs, leaves nothing behind.
struct World {
    World() {
        ::testing::UnitTest::GetInstance()->listeners().Append(new AbortOnFailure);
        auto db = open_db("/profile/harnwick.db");
        check(db.has_value(), "the store opens");
        catalog = read_catalog(builtin_catalog_text()).value();
        AppState initial;
        initial.db = std::move(*db);
        state = std::make_shared<AppStateLock>(std::move(initial));
    }

    void reset() {
        auto locked = state->lock();
        Store db = std::move(locked->db);
        harnwick::testing::RawDb raw(db.handle());
        raw.exec(
            "DELETE FROM sessions; DELETE FROM daily_totals; DELETE FROM decisions; "
            "DELETE FROM settings");
        *locked = AppState{};
        locked->db = std::move(db);
        locked->catalog = catalog;
        locked->pair_token = "0123456789abcdef0123456789abcdef";
        persist_settings(locked->db, locked->settings);
        checked_changes = -1;
        checked_snapshot.reset();
    }

    Catalog catalog;
    std::shared_ptr<AppStateLock> state;
    // What the last check saw: a step that wrote no row and changed neither
    // the settings nor the state record needs neither compared again.
    std::int64_t checked_changes = -1;
    Settings checked_settings;
    std::optional<Snapshot> checked_snapshot;
};

World& world() {
    static World w;
    return w;
}

bool in_table(std::string_view name) {
    for (const CommandEntry& entry : command_table()) {
        if (entry.name == name) return true;
    }
    return false;
}

struct Picture {
    Snapshot snapshot;
    Settings settings;
    std::optional<std::int64_t> rows;
    bool operator==(const Picture&) const = default;
};

Picture picture(World& w) {
    auto locked = w.state->lock();
    Picture p{build_snapshot(*locked), locked->settings, std::nullopt};
    p.rows = harnwick::testing::RawDb(locked->db.handle())
                 .query_int(
                     "SELECT (SELECT COUNT(*) FROM sessions) + "
                     "(SELECT COUNT(*) FROM decisions) * 1000");
    return p;
}

bool clean(std::string_view text) { return !text.empty() && clean_text(text) == text; }

// A step compares the stored settings text with the one the settings in
// memory write, which is cheaper than reading it; the last step also reads it
// back, as the next start would.
enum class SettingsCheck { text, read_back };

void check_state(World& w, harnwick::testing::MemoryShell& shell, SettingsCheck how) {
    auto locked = w.state->lock();
    AppState& s = *locked;
    auto open = read_open_session_row(s.db);
    check(open.has_value(), "the open row reads");
    if (s.session) {
        const ActiveSession& session = *s.session;
        check(open->has_value() && (*open)->id == session.id, "the session is the open row");
        check(clean(session.task), "the task is clean");
        check(session.steps.size() <= 5, "at most five steps");
        for (const Step& step : session.steps) check(clean(step.text), "steps are clean");
        check(!session.locked || session.ends_at, "a lock only with an end");
        if (session.cycle) {
            const Cycle& c = *session.cycle;
            check(c.work_mins >= 1 && c.work_mins <= 180 && c.break_mins >= 1 &&
                      c.break_mins <= 60 && (!c.rounds || (*c.rounds >= 1 && *c.rounds <= 12)),
                  "the cycle is within bounds");
        }
        if (session.allow_only) {
            const AllowList& a = *session.allow_only;
            check(!a.apps.empty() || !a.sites.empty(), "an allow-list is not empty");
            for (const auto& e : a.apps) {
                check(e.ends_with(".exe") && lowercase_full(trim_white_space(e)) == e,
                      "allowed apps are clean");
            }
            for (const auto& e : a.sites) {
                check(!e.ends_with(".exe") && !e.empty() &&
                          lowercase_full(trim_white_space(e)) == e,
                      "allowed sites are clean");
            }
        }
    } else {
        check(!open->has_value(), "no session, no open row");
    }
    check(!s.wrap_secs || *s.wrap_secs >= 0, "the wrap-up is not negative");

    const Settings& settings = s.settings;
    const std::int64_t changes = sqlite3_total_changes64(s.db.handle());
    if (how == SettingsCheck::read_back) {
        check(load_settings(s.db) == settings, "the settings are the stored ones");
    } else if (changes != w.checked_changes || !(settings == w.checked_settings)) {
        const auto stored = get_setting(s.db, k_settings_key);
        const auto written = serialize_settings(settings);
        check(stored && *stored && written && **stored == *written,
              "the settings are the stored ones");
    }
    w.checked_changes = changes;
    w.checked_settings = settings;
    check(normalize_schedule(settings.schedule) == settings.schedule, "the schedule is normal");
    check(trim_white_space(settings.shortcut) == settings.shortcut, "the shortcut is trimmed");
    check(settings.daily_goal_mins >= 10 && settings.daily_goal_mins <= 720, "the goal is bounded");
    Snapshot snapshot = build_snapshot(s);
    std::optional<std::string> record;
    if (how == SettingsCheck::read_back || !(w.checked_snapshot == snapshot)) {
        record = snapshot_json(snapshot);
    }
    w.checked_snapshot = std::move(snapshot);
    locked.unlock();

    check(!record || nlohmann::json::accept(*record), "the state record is JSON");
    const auto registered = shell.registered_shortcuts();
    check(registered.size() <= 1, "at most one shortcut is registered");
    if (!registered.empty()) {
        const auto stored = parse_shortcut(settings.shortcut);
        check(stored && *stored == registered.front(), "the registered shortcut is the stored one");
    }
}

void drift(World& w) {
    auto locked = w.state->lock();
    locked->tracking.drift_window = 0x42;
    locked->tracking.drift_since = now_secs() - 30;
    locked->tracking.last_nudge_at = now_secs();
    locked->tracking.nudge_count = 1;
    locked->tracking.status = FocusStatus::drifting;
    locked->tracking.shown_banner = ShownBanner{Banner::drift, 0, now_secs() + 20};
    locked->nudge_context = classify_app(locked->catalog, "discord.exe", "#general - Discord");
    locked->tracking.block_window = 0x43;
    locked->tracking.block_shown = true;
}

void call(World& w, App app, harnwick::testing::MemoryShell& shell, std::string_view name,
          std::string_view args) {
    const Picture before = picture(w);
    shell.clear_events();
    std::vector<CommandReply> replies;
    const bool handled = invoke_handler(app, name, args, [&](CommandReply reply) {
        replies.push_back(std::move(reply));
    });
    check(!state_lock_held_by_this_thread(), "the lock is released");
    check(handled == in_table(name), "exactly the table's names are handled");
    check(replies.size() == (handled ? 1u : 0u), "one reply per handled call");
    if (!handled) {
        check(shell.events().empty(), "an unknown name does nothing");
        return;
    }
    const auto value = nlohmann::json::parse(replies[0].json, nullptr, false);
    check(!value.is_discarded(), "the reply is JSON");
    if (replies[0].ok) return;
    check(value.is_string(), "an error is a JSON string");
    const std::string text = value.get<std::string>();
    if (text.starts_with("Invalid argument")) {
        check(picture(w) == before, "an unread argument changes nothing");
        check(shell.events().empty(), "an unread argument touches no window");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harnwick::fuzzing::give_sqlite_the_plain_heap();
    harnwick::fuzzing::use_memory_files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    w.reset();
    ManualClock clock(k_start);
    harnwick::testing::MemoryShell shell;
    harnwick::testing::ScriptedPlatform platform;
    shell.add_configured_windows();
    shell.set_monitors({{1.0, 0, 0, 1920, 1080}, {1.5, 1920, 0, 2560, 1440}});
    shell.hold_shortcut_elsewhere(parse_shortcut_text("Ctrl+Alt+H").value());
    shell.kept().state.keep(w.state);
    App app{shell, platform};
    check(setup_tray(app).has_value(), "the tray builds");

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t steps = 0; !rest.empty() && steps < k_max_steps; ++steps) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with('~')) {
            std::int64_t secs = 0;
            for (char c : line.substr(1, 7)) {
                if (c >= '0' && c <= '9') secs = secs * 10 + (c - '0');
            }
            // The clock and a failing service change nothing by themselves:
            // the next step that acts on them is checked.
            clock.advance(secs);
            continue;
        } else if (line.starts_with('!')) {
            shell.fail(line.substr(1));
            continue;
        } else if (line == "%") {
            drift(w);
        } else if (line == "^" || line == "v") {
            const bool press = line == "^";
            shell.clear_events();
            shell.clear_calls();
            on_shortcut(app, parse_shortcut_text("Ctrl+Alt+L").value(),
                        press ? ShortcutState::pressed : ShortcutState::released);
            // Sent once for a press (a failing shell may drop it), never for a release.
            check(shell.count_calls("emit main shortcut null") == (press ? 1u : 0u),
                  "a press sends one shortcut event, a release none");
            check(shell.count_calls("emit") == shell.count_calls("emit main shortcut"),
                  "the shortcut sends nothing else");
            check(press || shell.calls().empty(), "a release does nothing");
        } else {
            const std::size_t blank = line.find(' ');
            call(w, app, shell, line.substr(0, blank),
                 blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1));
        }
        check_state(w, shell, SettingsCheck::text);
    }
    check_state(w, shell, SettingsCheck::read_back);
    return 0;
}
