#pragma once
// The completion handler the media check hands to the asynchronous manager
// request. Windows calls it on a thread of its own, so it is agile (it answers
// IAgileObject and marshals through the free-threaded marshaler) and counts its
// references atomically; all it does is set an event the poll thread waits on.

#include <atomic>

#include "platform/windows/winrt_media.h"

namespace harnwick {

class CompletionDelegate final : public winrt::IManagerCompletedHandler {
public:
    // A delegate with one reference, holding its own duplicate of `event` so a
    // completion that arrives after the waiter has given up and closed its
    // handle still sets a live event (never a reused handle). Null when the
    // handle cannot be duplicated or memory runs out.
    static CompletionDelegate* create(HANDLE event);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Invoke(winrt::IManagerAsyncOperation* operation,
                                     AsyncStatus status) override;

    CompletionDelegate(const CompletionDelegate&) = delete;
    CompletionDelegate& operator=(const CompletionDelegate&) = delete;

private:
    explicit CompletionDelegate(HANDLE event) : m_event(event) {}
    ~CompletionDelegate();

    std::atomic<ULONG> m_count{1};
    HANDLE m_event;
    // The free-threaded marshaler aggregated on this object, made on the first
    // IMarshal request and kept until the delegate goes: the IMarshal it hands
    // out lives inside it.
    std::atomic<IUnknown*> m_marshaler{nullptr};
};

}  // namespace harnwick
