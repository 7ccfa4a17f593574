#pragma once
// Whether any system media session is playing: a video or a call keeps a user
// present who touches neither keyboard nor mouse.

#include <atomic>
#include <expected>

#include "app/platform.h"
#include "platform/windows/winrt_media.h"

namespace harnwick {

// How long the check waits for Windows to hand over the session manager. The
// poll thread holds the state lock while it waits, and a poll round lasts three
// seconds, so a request still pending after two seconds counts as a failed check
// (the poller then treats nothing as playing) rather than stalling every other
// user of that lock.
inline constexpr DWORD k_media_wait_ms = 2000;

// RoGetActivationFactory's shape; tests pass a stand-in.
using ActivateFactory = HRESULT(WINAPI*)(HSTRING class_id, REFIID iid, void** factory);

// The session manager's activation factory, looked up on first use and kept for
// the life of the owner when it is agile (a factory that is not agile serves one
// request only). Published with a compare-and-swap, so two threads that look it
// up at once keep one and release the other.
class ManagerStaticsCache {
public:
    explicit ManagerStaticsCache(ActivateFactory activate);
    ~ManagerStaticsCache();
    ManagerStaticsCache(const ManagerStaticsCache&) = delete;
    ManagerStaticsCache& operator=(const ManagerStaticsCache&) = delete;

    // A reference the caller releases, or the failing HRESULT. When COM is not
    // initialised on the calling thread, the process joins the multithreaded
    // apartment (CoIncrementMTAUsage, for good) and the lookup is tried once more.
    std::expected<winrt::IManagerStatics*, HRESULT> get();
    bool holds_factory() const;

private:
    ActivateFactory m_activate;
    std::atomic<winrt::IManagerStatics*> m_kept{nullptr};
};

// The check against the given factory, waiting at most `wait_ms` for the request.
std::expected<bool, PlatformError> media_playing_with(ManagerStaticsCache& cache, DWORD wait_ms);

// The check against the process-wide kept factory.
std::expected<bool, PlatformError> media_playing();

}  // namespace harnwick
