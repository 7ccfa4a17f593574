// The media check against stand-in Windows Runtime objects (Wine has no media
// session manager), and against Wine itself for the unregistered class.

#include <objbase.h>
#include <roapi.h>
#include <winstring.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows/media_session.h"
#include "win32_test_support.h"

using namespace harnwick;
using winrt::PlaybackStatus;

namespace {

std::atomic<int> g_live{0};  // stand-in objects alive; every check must end at 0

// IUnknown and IInspectable for a stand-in answering `Iface` (and, when given,
// a second interface it also derives from).
template <typename Self, typename Iface>
class Fake : public Iface {
public:
    Fake() { ++g_live; }
    virtual ~Fake() { --g_live; }
    Fake(const Fake&) = delete;
    Fake& operator=(const Fake&) = delete;

    // Self supplies answer; a null answer refuses the interface, and only an interface that was
    // found gains a reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = static_cast<Self*>(this)->answer(iid);
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Counts start at 1 for the creator, matching calls such as GetPlaybackInfo that hand out a
    // new object with its one reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_count;
        // The last Release deletes through the virtual destructor, which lowers g_live.
        if (left == 0) delete this;
        return left;
    }
    // The check never calls the IInspectable methods, so they only refuse.
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }

protected:
    void* base_answer(REFIID iid, const IID& own) {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, winrt::k_iid_inspectable) ||
            IsEqualGUID(iid, own)) {
            return static_cast<Iface*>(this);
        }
        return nullptr;
    }

private:
    // Atomic so references taken or dropped from the completing thread keep the count right.
    std::atomic<ULONG> m_count{1};
};

// A stand-in answering two interfaces overrides the IInspectable slots of both.
#define FORWARD_INSPECTABLE_TO_FAKE                                             \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { \
        return Fake::QueryInterface(iid, out);                                  \
    }                                                                           \
    ULONG STDMETHODCALLTYPE AddRef() override { return Fake::AddRef(); }        \
    ULONG STDMETHODCALLTYPE Release() override { return Fake::Release(); }      \
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* n, IID** iids) override {          \
        return Fake::GetIids(n, iids);                                          \
    }                                                                           \
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {     \
        return Fake::GetRuntimeClassName(name);                                 \
    }                                                                           \
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {       \
        return Fake::GetTrustLevel(level);                                      \
    }

class FakePlayback : public Fake<FakePlayback, winrt::IPlaybackInfo> {
public:
    explicit FakePlayback(PlaybackStatus status) : m_status(status) {}
    void* answer(REFIID iid) { return base_answer(iid, winrt::k_iid_playback_info); }
    HRESULT STDMETHODCALLTYPE get_Controls(IInspectable**) override { return E_NOTIMPL; }
    // Reports the scripted status; the check returns true only for playing.
    HRESULT STDMETHODCALLTYPE get_PlaybackStatus(PlaybackStatus* status) override {
        *status = m_status;
        return S_OK;
    }

private:
    PlaybackStatus m_status;
};

// A session; `readable` false makes its playback info fail.
struct SessionScript {
    PlaybackStatus status;
    bool readable = true;
};

class FakeSession : public Fake<FakeSession, winrt::ISession> {
public:
    // Holds a reference to the run's read counter, so the counter must outlive every session made
    // from the script.
    FakeSession(SessionScript script, std::atomic<int>& reads) : m_script(script), m_reads(reads) {}
    void* answer(REFIID iid) { return base_answer(iid, winrt::k_iid_session); }
    HRESULT STDMETHODCALLTYPE get_SourceAppUserModelId(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TryGetMediaPropertiesAsync(IInspectable**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTimelineProperties(IInspectable**) override { return E_NOTIMPL; }
    // Counts every read, the failing one included, so a test can tell how many sessions the check
    // looked at.
    HRESULT STDMETHODCALLTYPE GetPlaybackInfo(winrt::IPlaybackInfo** info) override {
        ++m_reads;
        if (!m_script.readable) return E_FAIL;
        *info = new FakePlayback(m_script.status);
        return S_OK;
    }

private:
    SessionScript m_script;
    std::atomic<int>& m_reads;
};

class FakeIterator : public Fake<FakeIterator, winrt::ISessionIterator> {
public:
    FakeIterator(std::vector<SessionScript> scripts, std::atomic<int>& reads)
        : m_scripts(std::move(scripts)), m_reads(reads) {}
    void* answer(REFIID iid) { return base_answer(iid, winrt::k_iid_iterator_session); }
    // Each call makes a new session from the current script; past the end it fails.
    HRESULT STDMETHODCALLTYPE get_Current(winrt::ISession** current) override {
        if (m_at >= m_scripts.size()) return E_FAIL;
        *current = new FakeSession(m_scripts[m_at], m_reads);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has) override {
        *has = m_at < m_scripts.size();
        return S_OK;
    }
    // Moves on and says whether a session is left: for two scripts, the first MoveNext gives true
    // and the second false.
    HRESULT STDMETHODCALLTYPE MoveNext(boolean* has) override {
        ++m_at;
        return get_HasCurrent(has);
    }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32, winrt::ISession**, UINT32*) override {
        return E_NOTIMPL;
    }

private:
    std::vector<SessionScript> m_scripts;
    std::atomic<int>& m_reads;
    std::size_t m_at = 0;
};

// The session list: a vector view that is also iterable, as Windows gives it.
class FakeSessions : public Fake<FakeSessions, winrt::ISessionVectorView>,
                     public winrt::ISessionIterable {
public:
    FakeSessions(std::vector<SessionScript> scripts, std::atomic<int>& reads)
        : m_scripts(std::move(scripts)), m_reads(reads) {}
    FORWARD_INSPECTABLE_TO_FAKE
    void* answer(REFIID iid) {
        // Only the iterable interface is answered through the second base; everything else,
        // IUnknown included, goes to the vector view, so both answers share one count.
        if (IsEqualGUID(iid, winrt::k_iid_iterable_session)) {
            return static_cast<winrt::ISessionIterable*>(this);
        }
        return base_answer(iid, winrt::k_iid_vector_view_session);
    }
    HRESULT STDMETHODCALLTYPE GetAt(UINT32, winrt::ISession**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
        *size = static_cast<UINT32>(m_scripts.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IndexOf(winrt::ISession*, UINT32*, boolean*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32, UINT32, winrt::ISession**, UINT32*) override {
        return E_NOTIMPL;
    }
    // Each iterator gets its own copy of the scripts and starts at the first.
    HRESULT STDMETHODCALLTYPE First(winrt::ISessionIterator** first) override {
        *first = new FakeIterator(m_scripts, m_reads);
        return S_OK;
    }

private:
    std::vector<SessionScript> m_scripts;
    std::atomic<int>& m_reads;
};

class FakeManager : public Fake<FakeManager, winrt::IManager> {
public:
    FakeManager(std::vector<SessionScript> scripts, std::atomic<int>& reads)
        : m_scripts(std::move(scripts)), m_reads(reads) {}
    void* answer(REFIID iid) { return base_answer(iid, winrt::k_iid_manager); }
    HRESULT STDMETHODCALLTYPE GetCurrentSession(winrt::ISession**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSessions(winrt::ISessionVectorView** sessions) override {
        *sessions = new FakeSessions(m_scripts, m_reads);
        return S_OK;
    }

private:
    std::vector<SessionScript> m_scripts;
    std::atomic<int>& m_reads;
};

// already_done reports Completed before any handler is set; on_other_thread completes 50 ms after
// put_Completed from a new thread; never keeps the handler and calls it at no point.
enum class Completion { already_done, on_other_thread, never };

// The asynchronous request; completes as told, calling the handler from a
// thread of its own like the system does.
class FakeOperation : public Fake<FakeOperation, winrt::IManagerAsyncOperation>, public IAsyncInfo {
public:
    FakeOperation(Completion completion, std::vector<SessionScript> scripts,
                  std::atomic<int>& reads)
        : m_completion(completion), m_scripts(std::move(scripts)), m_reads(reads) {
        // The check must then read the results at once without setting a handler.
        if (completion == Completion::already_done) m_status = Completed;
    }
    ~FakeOperation() override {
        // The join comes first, so the completing thread is done with this object and its handler
        // before either goes.
        if (m_thread.joinable()) m_thread.join();
        if (m_handler != nullptr) m_handler->Release();
    }
    FORWARD_INSPECTABLE_TO_FAKE
    void* answer(REFIID iid) {
        if (IsEqualGUID(iid, winrt::k_iid_async_info)) return static_cast<IAsyncInfo*>(this);
        return base_answer(iid, winrt::k_iid_async_operation_manager);
    }

    HRESULT STDMETHODCALLTYPE put_Completed(winrt::IManagerCompletedHandler* handler) override {
        // Recorded for every handler, whatever the completion mode, so a test can see whether the
        // check waited.
        m_handler_set = true;
        if (m_completion == Completion::never) {
            handler->AddRef();
            // The reference taken above is given back only by the destructor, so the handler
            // outlives a check that gave up.
            m_handler = handler;  // held and never called, like a request that hangs
            return S_OK;
        }
        // The thread takes no reference to the operation: the destructor joins it.
        handler->AddRef();
        m_thread = std::thread([this, handler] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Completed is stored before Invoke, so GetResults succeeds as soon as the waiter
            // wakes.
            m_status = Completed;
            handler->Invoke(this, Completed);
            handler->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Completed(winrt::IManagerCompletedHandler**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetResults(winrt::IManager** results) override {
        // Refuses results until the request has completed, as a request still running would.
        if (m_status != Completed) return E_FAIL;
        *results = new FakeManager(m_scripts, m_reads);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override {
        *id = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override {
        *status = m_status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) override {
        *code = S_OK;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        // Only records the call; a test reads it after a timed-out wait.
        m_cancelled = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

    // Public so tests can see through last_operation whether the check set a handler and whether
    // it cancelled.
    std::atomic<bool> m_handler_set{false};
    std::atomic<bool> m_cancelled{false};

private:
    Completion m_completion;
    std::vector<SessionScript> m_scripts;
    std::atomic<int>& m_reads;
    std::atomic<AsyncStatus> m_status{Started};
    winrt::IManagerCompletedHandler* m_handler = nullptr;
    std::thread m_thread;
};

class FakeStatics : public Fake<FakeStatics, winrt::IManagerStatics> {
public:
    explicit FakeStatics(bool agile) : m_agile(agile) {}
    void* answer(REFIID iid) {
        // Answers IAgileObject only when made agile, which decides whether the cache keeps the
        // factory.
        if (m_agile && IsEqualGUID(iid, winrt::k_iid_agile_object)) {
            return static_cast<winrt::IManagerStatics*>(this);
        }
        return base_answer(iid, winrt::k_iid_manager_statics);
    }
    HRESULT STDMETHODCALLTYPE RequestAsync(winrt::IManagerAsyncOperation** operation) override;

private:
    bool m_agile;
};

// What the stand-in factory serves; set by each test.
struct Scenario {
    Completion completion = Completion::on_other_thread;
    std::vector<SessionScript> sessions;
    bool agile = true;
    // Returned by the first activation only; later ones succeed.
    HRESULT first_result = S_OK;  // CO_E_NOTINITIALIZED, REGDB_E_CLASSNOTREG, ...
    std::atomic<int> activations{0};
    std::atomic<int> session_reads{0};
    // The scenario holds its own reference to the newest operation, released when a newer one
    // replaces it or by the test.
    FakeOperation* last_operation = nullptr;  // borrowed, for inspection
};
// Read by fake_activate and RequestAsync, which the check reaches through plain function pointers
// and interfaces, so the scenario cannot be passed to them.
Scenario* g_scenario = nullptr;

HRESULT STDMETHODCALLTYPE FakeStatics::RequestAsync(winrt::IManagerAsyncOperation** operation) {
    auto* made =
        new FakeOperation(g_scenario->completion, g_scenario->sessions, g_scenario->session_reads);
    // One reference for the scenario on top of the one from construction, which goes to the
    // caller.
    made->AddRef();
    if (g_scenario->last_operation != nullptr) g_scenario->last_operation->Release();
    g_scenario->last_operation = made;
    *operation = made;
    return S_OK;
}

HRESULT WINAPI fake_activate(HSTRING name, REFIID iid, void** factory) {
    // Counts every call, refused ones too, so a test sees how many lookups were made.
    const int n = ++g_scenario->activations;
    UINT32 length = 0;
    const wchar_t* text = WindowsGetStringRawBuffer(name, &length);
    // Refuses any name other than the class name, compared without its terminating null, and any
    // interface other than the statics.
    if (std::wstring_view(text, length) != winrt::k_manager_class) return E_INVALIDARG;
    if (!IsEqualGUID(iid, winrt::k_iid_manager_statics)) return E_NOINTERFACE;
    // Only the first activation can fail, so a retry succeeds.
    if (n == 1 && FAILED(g_scenario->first_result)) return g_scenario->first_result;
    *factory = static_cast<winrt::IManagerStatics*>(new FakeStatics(g_scenario->agile));
    return S_OK;
}

// Runs one check in a fresh scenario and cache; every stand-in is gone after.
struct CheckRun {
    Scenario scenario;
    std::expected<bool, PlatformError> result = false;

    void check() {
        g_scenario = &scenario;
        {
            ManagerStaticsCache cache(&fake_activate);
            // patient_ms gives the 5000 ms bound that a slow host may need; a completing request
            // takes about 50 ms.
            result = media_playing_with(cache, test::patient_ms(5000));
        }
        if (scenario.last_operation != nullptr) {
            scenario.last_operation->Release();
            scenario.last_operation = nullptr;
        }
        g_scenario = nullptr;
    }
};

}  // namespace

TEST(MediaSession, PlayingIsFoundInAnySession) {
    struct Case {
        std::vector<SessionScript> sessions;
        bool playing;
    };
    // The empty list, one paused, several statuses that are not playing, one playing, and playing
    // after paused.
    const Case cases[] = {
        {{}, false},
        {{{PlaybackStatus::paused}}, false},
        {{{PlaybackStatus::paused}, {PlaybackStatus::stopped}, {PlaybackStatus::changing}}, false},
        {{{PlaybackStatus::playing}}, true},
        {{{PlaybackStatus::paused}, {PlaybackStatus::playing}}, true},
    };
    for (const Case& c : cases) {
        CheckRun run;
        run.scenario.sessions = c.sessions;
        run.check();
        ASSERT_TRUE(run.result.has_value());
        EXPECT_EQ(*run.result, c.playing);
        // check released the scenario's reference to the operation.
        EXPECT_EQ(run.scenario.last_operation, nullptr);
        EXPECT_EQ(g_live.load(), 0);
    }
}

TEST(MediaSession, UnreadableSessionFailsTheCheckAndStopsThere) {
    CheckRun run;
    run.scenario.sessions = {{PlaybackStatus::paused},
                             {PlaybackStatus::playing, false},
                             {PlaybackStatus::playing}};
    run.check();
    EXPECT_FALSE(run.result.has_value());
    // The first session is paused and the second fails its read, so the loop stops at 2 reads
    // although the third is playing.
    EXPECT_EQ(run.scenario.session_reads.load(), 2);  // the third is never looked at
    EXPECT_EQ(g_live.load(), 0);
}

TEST(MediaSession, RequestAlreadyCompleteIsReadWithoutWaiting) {
    CheckRun run;
    run.scenario.completion = Completion::already_done;
    run.scenario.sessions = {{PlaybackStatus::playing}};
    g_scenario = &run.scenario;
    ManagerStaticsCache cache(&fake_activate);
    const auto result = media_playing_with(cache, test::patient_ms(5000));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    ASSERT_NE(run.scenario.last_operation, nullptr);
    // The check saw Completed at once and never set a handler.
    EXPECT_FALSE(run.scenario.last_operation->m_handler_set);
    run.scenario.last_operation->Release();
    run.scenario.last_operation = nullptr;
    g_scenario = nullptr;
}

TEST(MediaSession, RequestThatNeverCompletesFailsAfterTheWait) {
    CheckRun run;
    run.scenario.completion = Completion::never;
    run.scenario.sessions = {{PlaybackStatus::playing}};
    g_scenario = &run.scenario;
    const ULONGLONG started = GetTickCount64();
    {
        ManagerStaticsCache cache(&fake_activate);
        // A 150 ms wait that the never-completing request always outlasts.
        const auto result = media_playing_with(cache, 150);
        EXPECT_FALSE(result.has_value());
    }
    const ULONGLONG waited = GetTickCount64() - started;
    // At least the wait less 10 ms of slack for the tick count, and well short of the patient
    // bound.
    EXPECT_GE(waited, 140U);
    EXPECT_LT(waited, test::patient_ms(3000));
    ASSERT_NE(run.scenario.last_operation, nullptr);
    EXPECT_TRUE(run.scenario.last_operation->m_handler_set);
    // The timed-out wait cancelled the request.
    EXPECT_TRUE(run.scenario.last_operation->m_cancelled);
    run.scenario.last_operation->Release();  // frees the handler it still held
    run.scenario.last_operation = nullptr;
    g_scenario = nullptr;
    EXPECT_EQ(g_live.load(), 0);
}

TEST(MediaSession, FactoryLookupFailuresAndRetry) {
    {
        CheckRun run;
        run.scenario.first_result = REGDB_E_CLASSNOTREG;
        run.check();
        EXPECT_FALSE(run.result.has_value());
        EXPECT_EQ(run.scenario.activations.load(), 1);  // no retry for this failure
    }
    {
        // COM not initialised: the process joins the MTA and the lookup is tried once more.
        CheckRun run;
        run.scenario.first_result = CO_E_NOTINITIALIZED;
        run.scenario.sessions = {{PlaybackStatus::playing}};
        std::thread fresh([&] { run.check(); });  // a thread that never initialised COM
        fresh.join();
        ASSERT_TRUE(run.result.has_value());
        EXPECT_TRUE(*run.result);
        // One failed and one retried activation.
        EXPECT_EQ(run.scenario.activations.load(), 2);
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        // Probed from another thread that never initialised COM, so the answer shows the
        // process-wide state.
        std::thread probe([&] { EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK); });
        probe.join();
        EXPECT_EQ(type, APTTYPE_MTA);  // implicitly, through the MTA usage the check added
    }
    EXPECT_EQ(g_live.load(), 0);
}

TEST(MediaSession, AgileFactoryIsKeptOthersServeOneRequest) {
    for (bool agile : {true, false}) {
        Scenario scenario;
        scenario.agile = agile;
        scenario.sessions = {{PlaybackStatus::paused}};
        g_scenario = &scenario;
        {
            ManagerStaticsCache cache(&fake_activate);
            // Three checks on one cache: an agile factory is looked up once and kept, any other
            // once per check.
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(media_playing_with(cache, test::patient_ms(5000)).has_value());
            EXPECT_EQ(cache.holds_factory(), agile);
            EXPECT_EQ(scenario.activations.load(), agile ? 1 : 3);
        }
        // The scenario's last operation is released here because this loop does not go through
        // CheckRun.
        if (scenario.last_operation != nullptr) scenario.last_operation->Release();
        g_scenario = nullptr;
        EXPECT_EQ(g_live.load(), 0);
    }
}

TEST(MediaSession, ConcurrentFirstUsePublishesOneFactory) {
    Scenario scenario;
    g_scenario = &scenario;
    {
        ManagerStaticsCache cache(&fake_activate);
        constexpr int k_threads = 8;
        std::vector<winrt::IManagerStatics*> got(k_threads, nullptr);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < k_threads; ++t) {
            // Every thread spins until `go`, so their first lookups overlap as far as they can.
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                auto statics = cache.get();
                // Each successful get hands this thread a reference, released after the checks
                // below.
                if (statics) got[static_cast<std::size_t>(t)] = *statics;
            });
        }
        go = true;
        for (auto& thread : threads) thread.join();
        for (auto* statics : got) {
            EXPECT_NE(statics, nullptr);
            // Every thread, losers of the compare-and-swap included, got the one published
            // factory.
            EXPECT_EQ(statics, got[0]);
        }
        // Losers released theirs: only the kept factory is alive.
        EXPECT_EQ(g_live.load(), 1);
        for (auto* statics : got) {
            if (statics != nullptr) statics->Release();
        }
    }
    g_scenario = nullptr;
    EXPECT_EQ(g_live.load(), 0);
}

TEST(MediaSession, UnregisteredMediaManagerIsAFailure) {
    // Wine 8 does not register the class; where it is registered there is
    // nothing to assert about the machine's media, only that the check answers.
    HRESULT found = S_OK;
    // Runs on a thread of its own so this thread's COM state is untouched.
    std::thread poll_thread([&] {
        EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        HSTRING_HEADER header{};
        HSTRING name = nullptr;
        EXPECT_EQ(WindowsCreateStringReference(
                      winrt::k_manager_class,
                      static_cast<UINT32>(std::size(winrt::k_manager_class) - 1), &header, &name),
                  S_OK);
        IInspectable* factory = nullptr;
        // Looks up the real factory first to learn whether the class is registered, which decides
        // what can be asserted.
        found = RoGetActivationFactory(name, winrt::k_iid_manager_statics,
                                       reinterpret_cast<void**>(&factory));
        if (factory != nullptr) factory->Release();
        // media_playing uses the process-wide cache, so any factory it keeps stays for the rest of
        // the run.
        const auto result = media_playing();
        if (found == REGDB_E_CLASSNOTREG) {
            EXPECT_FALSE(result.has_value());
            if (!result) std::printf("    %s\n", result.error().message.c_str());
        }
        // Pairs with the CoInitializeEx at the start of this thread.
        CoUninitialize();
    });
    poll_thread.join();
    // The failure path is known to run only when the class is unregistered.
    if (found != REGDB_E_CLASSNOTREG) {
        GTEST_SKIP() << "media manager is registered here (0x" << std::hex
                     << static_cast<unsigned long>(found) << "): failure path not exercised";
    }
    // The same from a thread that never initialised COM.
    std::thread bare([] { EXPECT_FALSE(media_playing().has_value()); });
    bare.join();
}
