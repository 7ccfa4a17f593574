/*
 * Builds and drives a real core for the page harness. create sets up the in-memory shell with a
 * data folder and one 1920x1080 monitor, opens the store, and loads settings, the catalog and the
 * pairing token into a shared state handed to the shell. It then adds the windows, pending-update
 * handling and the tray, binds the dispatcher, and starts a poll loop whose waits pass on the
 * manual clock. invoke logs each call before dispatching it and fills in the reply when one
 * arrives. run_rounds and offer_update push the world forward.
 */
#include "tests/pages/harness/harness_world.h"

#include <chrono>

#include "app/bridge/pairing_token.h"
#include "app/poll/poll_thread.h"
#include "app/records/catalog.h"
#include "app/records/json_record.h"
#include "app/records/settings.h"
#include "app/store/store.h"
#include "app/store/store_settings.h"
#include "app/surfaces/tray.h"
#include "app/updates/fetch_pending.h"
#include "app/updates/pending.h"
#include "tests/pages/harness/harness_dispatcher.h"

namespace harnwick::harness {

namespace {

// An updater that has one release to offer and installs it without touching
// the program: the seam where the network and the file system would be.
class OfferingUpdater final : public Updater {
public:
    OfferingUpdater(std::string version, std::optional<std::string> install_error)
        : m_version(std::move(version)), m_install_error(std::move(install_error)) {}

    // check always offers the configured version. download gives two fixed bytes, and install
    // fails with the given message or succeeds.
    std::expected<std::optional<Update>, std::string> check() override {
        return Update{m_version, "https://updates.invalid/harnwick.tar.gz", "", std::nullopt,
                      std::nullopt};
    }
    std::expected<std::vector<std::uint8_t>, std::string> download(const Update&) override {
        return std::vector<std::uint8_t>{0x1f, 0x8b};
    }
    std::expected<void, std::string> install(const Update&,
                                             std::span<const std::uint8_t>) override {
        if (m_install_error) return std::unexpected(*m_install_error);
        return {};
    }

private:
    std::string m_version;
    std::optional<std::string> m_install_error;
};

}  // namespace

// The manual clock starts at the real current time.
HarnessWorld::HarnessWorld() : m_clock(now_secs()) {}

// Replacing the handle closes the store now, even while the shell's kept reference holds the
// state. The folder member, declared first, is destroyed last.
HarnessWorld::~HarnessWorld() {
    // The store goes before its folder.
    if (m_state) m_state->lock()->db = Store();
}

// The order matters: the state must be kept by the shell before the windows, the tray, the
// dispatcher and the loop are built from app(). Any failure returns a message and frees the partly
// built world.
std::expected<std::unique_ptr<HarnessWorld>, std::string> HarnessWorld::create() {
    std::unique_ptr<HarnessWorld> world(new HarnessWorld());
    HarnessWorld& w = *world;
    w.m_shell.set_data_folder(w.m_folder.path());
    w.m_shell.set_monitors({MonitorRect{1.0, 0, 0, 1920, 1080}});
    w.m_shell.set_primary_monitor(MonitorRect{1.0, 0, 0, 1920, 1080});

    // What start-up does before the windows show: the store, the settings,
    // the catalog and the pairing token in a fresh state, handed to the shell.
    auto db = open_store(w.m_folder.path());
    if (!db) return std::unexpected("cannot open the store: " + db.error().text());
    AppState state;
    state.db = std::move(*db);
    state.settings = normalize_settings(load_settings(state.db));
    auto catalog = read_catalog(builtin_catalog_text());
    if (!catalog) return std::unexpected(std::string("cannot read the built-in catalog"));
    state.catalog = std::move(*catalog);
    auto token = ensure_pair_token(state.db, w.m_platform);
    if (!token) return std::unexpected("cannot make the pairing token: " + token.error());
    state.pair_token = std::move(*token);
    w.m_state = std::make_shared<AppStateLock>(std::move(state));
    w.m_shell.kept().state.keep(w.m_state);

    w.m_shell.add_configured_windows();
    manage_pending(w.m_shell);
    if (auto tray = setup_tray(w.app()); !tray)
        return std::unexpected("cannot set up the tray: " + tray.error().message);

    w.m_dispatcher = make_harness_dispatcher(w.app());
    PollLoopHooks hooks = poll_loop_hooks(w.app());
    // A round's wait passes on the manual clock: nothing in the harness sleeps.
    hooks.sleep = [&clock = w.m_clock](std::chrono::milliseconds period) {
        clock.advance(std::chrono::duration_cast<std::chrono::seconds>(period).count());
    };
    w.m_loop = std::make_unique<PollLoop>(std::move(hooks));
    w.m_loop->start();
    return world;
}

void HarnessWorld::invoke(std::string name, std::string args_json, CommandReplyFn reply) {
    // The slot's index is taken under the lock, so a later reply writes to its own entry even
    // after more calls are appended. The log is shared by pointer, so a reply arriving late still
    // has somewhere to write.
    std::size_t index = 0;
    {
        std::lock_guard lock(m_log->mutex);
        index = m_log->calls.size();
        m_log->calls.push_back(RecordedCall{name, args_json, true, std::nullopt});
    }
    auto log = m_log;
    auto record = [log, index, reply](CommandReply answer) {
        {
            std::lock_guard lock(log->mutex);
            log->calls[index].reply = answer;
        }
        reply(std::move(answer));
    };
    // When the dispatcher refuses the name, the call is marked unhandled. The unknown-command text
    // is sent as a JSON string through record, so it is logged like any reply.
    if (!m_dispatcher(name, args_json, record)) {
        {
            std::lock_guard lock(m_log->mutex);
            m_log->calls[index].handled = false;
        }
        // The shell's failure travels like a command's: a JSON string.
        JsonWriter json;
        json.string(unknown_command_text(name));
        record(CommandReply{false, json.text()});
    }
}

std::vector<RecordedCall> HarnessWorld::calls() const {
    std::lock_guard lock(m_log->mutex);
    // Copies the log under the lock so the caller can read it while replies keep arriving.
    return m_log->calls;
}

void HarnessWorld::run_rounds(int count, std::int64_t late_secs) {
    for (int i = 0; i < count; ++i) {
        // Lateness is added before each round. For example, count 3 with late 60 moves the clock
        // 180 s beyond whatever the rounds themselves advance.
        m_clock.advance(late_secs);
        m_loop->run_round();
    }
}

std::expected<void, std::string> HarnessWorld::offer_update(
    std::string version, std::optional<std::string> install_error) {
    // The factory captures by reference, which is sound only because it is used within this call.
    // Each use builds a fresh updater offering the given version.
    const MakeUpdater make =
        [&](std::string_view) -> std::expected<std::shared_ptr<Updater>, std::string> {
        return std::make_shared<OfferingUpdater>(version, install_error);
    };
    return fetch_pending_update(app(), make, "https://updates.invalid/latest.json");
}

}  // namespace harnwick::harness
