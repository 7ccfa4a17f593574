/*
 * Answers whether any system media session reports playing, through the Windows Runtime session
 * manager. ManagerStaticsCache::get supplies the manager's activation factory and keeps it across
 * calls only when it is agile. media_playing_with asks that factory for the manager
 * asynchronously; while the request is still running, it waits on an event that a
 * CompletionDelegate is handed to set. It then walks the manager's session list and stops at the
 * first playing session. The check holds its COM references in ComRef, so each early return
 * releases what was taken, and media_playing binds it to RoGetActivationFactory through one cache
 * that lives as long as the process.
 */
#include "platform/windows/media_session.h"

#include <cstdio>
#include <string>

#include <objbase.h>
#include <roapi.h>
#include <winstring.h>

#include "platform/windows/com_ref.h"
#include "platform/windows/completion_delegate.h"

namespace harnwick {
namespace {

// Puts the failing step and the HRESULT as eight hex digits into the message, e.g. "media
// sessions: request failed (0x80004005)" for E_FAIL; snprintf cuts a long `what` to fit the
// 160-byte buffer.
PlatformError failure(const char* what, HRESULT code) {
    char text[160];
    std::snprintf(text, sizeof text, "media sessions: %s (0x%08lx)", what,
                  static_cast<unsigned long>(code));
    return PlatformError{text};
}

// For failures with no HRESULT worth reporting, such as a call that succeeded but handed back
// null.
PlatformError failure(const char* what) {
    return PlatformError{std::string("media sessions: ") + what};
}

// Asks for IAgileObject only to learn whether the object answers it; the reference gained is
// dropped at once, so the count of `object` ends where it started. A failed query and a null
// result both count as not agile.
bool is_agile(IUnknown* object) {
    IUnknown* agile = nullptr;
    if (FAILED(object->QueryInterface(winrt::k_iid_agile_object,
                                      reinterpret_cast<void**>(&agile))) ||
        agile == nullptr) {
        return false;
    }
    agile->Release();
    return true;
}

}  // namespace

ManagerStaticsCache::ManagerStaticsCache(ActivateFactory activate) : m_activate(activate) {}

ManagerStaticsCache::~ManagerStaticsCache() {
    // exchange empties the slot before the release, so the single reference the cache holds is
    // given back exactly once.
    if (auto* kept = m_kept.exchange(nullptr)) kept->Release();
}

// True only after an agile factory has been published by get.
bool ManagerStaticsCache::holds_factory() const { return m_kept.load() != nullptr; }

std::expected<winrt::IManagerStatics*, HRESULT> ManagerStaticsCache::get() {
    // Fast path: the published factory gets one more reference for the caller. The acquire load
    // pairs with the publishing compare-and-swap, so the factory it points to is fully visible
    // here.
    if (auto* kept = m_kept.load(std::memory_order_acquire)) {
        kept->AddRef();
        return kept;
    }

    // A string reference over the static class name: nothing is allocated or freed, and the header
    // on this stack outlives every use of `name`. The length leaves out the terminating null,
    // hence the minus one.
    HSTRING_HEADER header{};
    HSTRING name = nullptr;
    const HRESULT named =
        WindowsCreateStringReference(winrt::k_manager_class,
                                     static_cast<UINT32>(std::size(winrt::k_manager_class) - 1),
                                     &header, &name);
    if (FAILED(named)) return std::unexpected(named);

    winrt::IManagerStatics* found = nullptr;
    HRESULT looked =
        m_activate(name, winrt::k_iid_manager_statics, reinterpret_cast<void**>(&found));
    // Only this failure is retried, and only once; any other HRESULT, REGDB_E_CLASSNOTREG among
    // them, goes back to the caller as it is.
    if (looked == CO_E_NOTINITIALIZED) {
        // The cookie is dropped on purpose: the process stays in the MTA for good.
        CO_MTA_USAGE_COOKIE cookie{};
        if (SUCCEEDED(CoIncrementMTAUsage(&cookie))) {
            // The retry starts from a null out value, so the null check below judges only the
            // second lookup.
            found = nullptr;
            looked =
                m_activate(name, winrt::k_iid_manager_statics, reinterpret_cast<void**>(&found));
        }
    }
    if (FAILED(looked)) return std::unexpected(looked);
    // A success that hands back no object is reported as E_POINTER rather than passed on.
    if (found == nullptr) return std::unexpected(E_POINTER);

    // A factory that is not agile goes to the caller with its single reference and is never
    // cached, so the next call activates again.
    if (!is_agile(found)) return found;  // this request only

    winrt::IManagerStatics* expected = nullptr;
    // Publishes only while the slot is still null; when another thread got there first, the call
    // fails and loads that thread's pointer into `expected`.
    if (m_kept.compare_exchange_strong(expected, found, std::memory_order_acq_rel)) {
        found->AddRef();  // one for the cache, one for the caller
        return found;
    }
    // Another thread published first: use its factory and drop ours.
    found->Release();
    // The cache keeps its own reference to the winner, so the caller gets one more reference of
    // its own.
    expected->AddRef();
    return expected;
}

std::expected<bool, PlatformError> media_playing_with(ManagerStaticsCache& cache, DWORD wait_ms) {
    auto got = cache.get();
    if (!got) return std::unexpected(failure("no session manager factory", got.error()));
    // Takes over the reference get handed out, so every return below releases the factory.
    ComRef<winrt::IManagerStatics> statics(*got);

    ComRef<winrt::IManagerAsyncOperation> operation;
    HRESULT hr = statics->RequestAsync(operation.put());
    if (FAILED(hr)) return std::unexpected(failure("request failed", hr));
    if (!operation) return std::unexpected(failure("request gave nothing"));

    {
        ComRef<IAsyncInfo> info;
        hr = operation->QueryInterface(winrt::k_iid_async_info, info.put_void());
        if (FAILED(hr) || !info) return std::unexpected(failure("request has no status", hr));
        AsyncStatus status = Started;
        hr = info->get_Status(&status);
        if (FAILED(hr)) return std::unexpected(failure("request status unreadable", hr));
        // The wait is needed only while the request is Started; a request already Completed, or
        // ended otherwise, goes straight to GetResults, which reports the outcome.
        if (status == Started) {
            // Manual-reset and unsignalled at first, so a completion that lands before the wait
            // starts still leaves it set.
            HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (event == nullptr) return std::unexpected(failure("no event for the wait"));
            CompletionDelegate* handler = CompletionDelegate::create(event);
            if (handler == nullptr) {
                CloseHandle(event);
                return std::unexpected(failure("no completion handler"));
            }
            hr = operation->put_Completed(handler);
            // Drops the reference from create; whatever keeps the handler alive from here on is
            // the operation's.
            handler->Release();
            if (FAILED(hr)) {
                CloseHandle(event);
                return std::unexpected(failure("completion handler refused", hr));
            }
            // Waits at most wait_ms, 2000 ms for the real check. A timeout or failed wait cancels
            // the request and fails the check.
            const DWORD waited = WaitForSingleObject(event, wait_ms);
            CloseHandle(event);
            if (waited != WAIT_OBJECT_0) {
                info->Cancel();
                return std::unexpected(failure("request did not complete in time"));
            }
        }
    }

    // A request that ended in error or was cancelled also fails here, through GetResults.
    ComRef<winrt::IManager> manager;
    hr = operation->GetResults(manager.put());
    if (FAILED(hr)) return std::unexpected(failure("request failed", hr));
    if (!manager) return std::unexpected(failure("request gave no manager"));

    ComRef<winrt::ISessionVectorView> sessions;
    hr = manager->GetSessions(sessions.put());
    if (FAILED(hr) || !sessions) return std::unexpected(failure("session list unreadable", hr));
    ComRef<winrt::ISessionIterable> iterable;
    hr = sessions->QueryInterface(winrt::k_iid_iterable_session, iterable.put_void());
    if (FAILED(hr) || !iterable) return std::unexpected(failure("session list not iterable", hr));
    ComRef<winrt::ISessionIterator> it;
    // The session view is walked through its IIterable iterator rather than by index.
    hr = iterable->First(it.put());
    if (FAILED(hr) || !it) return std::unexpected(failure("session enumeration failed", hr));

    boolean has_current = FALSE;
    hr = it->get_HasCurrent(&has_current);
    if (FAILED(hr)) return std::unexpected(failure("session enumeration failed", hr));
    // Returns true at the first playing session; any unreadable session fails the whole check even
    // if a later one plays. For paused then playing, two sessions are read and the result is true;
    // an empty list returns false without reading any.
    while (has_current) {
        ComRef<winrt::ISession> session;
        hr = it->get_Current(session.put());
        if (FAILED(hr) || !session) return std::unexpected(failure("session unreadable", hr));
        ComRef<winrt::IPlaybackInfo> playback;
        hr = session->GetPlaybackInfo(playback.put());
        if (FAILED(hr) || !playback)
            return std::unexpected(failure("playback info unreadable", hr));
        // Starts as closed so the status has a defined value before the call fills it.
        winrt::PlaybackStatus status = winrt::PlaybackStatus::closed;
        hr = playback->get_PlaybackStatus(&status);
        if (FAILED(hr)) return std::unexpected(failure("playback status unreadable", hr));
        if (status == winrt::PlaybackStatus::playing) return true;
        hr = it->MoveNext(&has_current);
        if (FAILED(hr)) return std::unexpected(failure("session enumeration failed", hr));
    }
    return false;
}

std::expected<bool, PlatformError> media_playing() {
    // Never destroyed: the kept factory lives as long as the process, and
    // releasing it from a static destructor after COM has gone would crash.
    static auto* cache = new ManagerStaticsCache(&RoGetActivationFactory);
    // Every call shares the one cache, so after the first agile lookup no further activation is
    // made.
    return media_playing_with(*cache, k_media_wait_ms);
}

}  // namespace harnwick
