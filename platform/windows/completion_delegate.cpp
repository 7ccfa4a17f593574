#include "platform/windows/completion_delegate.h"

#include <new>

#include <objbase.h>

namespace harnwick {

CompletionDelegate* CompletionDelegate::create(HANDLE event) {
    HANDLE own = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, event, process, &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    auto* created = new (std::nothrow) CompletionDelegate(own);
    if (created == nullptr) CloseHandle(own);
    return created;
}

CompletionDelegate::~CompletionDelegate() {
    if (IUnknown* marshaler = m_marshaler.load(std::memory_order_acquire)) marshaler->Release();
    CloseHandle(m_event);
}

namespace {

// COM callers written in C pass the interface id by pointer and may pass null;
// the reference parameter hides that from the compiler, which would otherwise
// fold the check away.
bool is_null(const IID& iid) {
    const void* address = &iid;
    asm("" : "+r"(address));
    return address == nullptr;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CompletionDelegate::QueryInterface(REFIID iid, void** out) {
    if (is_null(iid) || out == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, winrt::k_iid_agile_object) ||
        IsEqualGUID(iid, winrt::k_iid_completed_handler_manager)) {
        *out = static_cast<winrt::IManagerCompletedHandler*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualGUID(iid, IID_IMarshal)) {
        // The free-threaded marshaler tells COM the delegate may be called
        // directly from any apartment.
        IUnknown* marshaler = m_marshaler.load(std::memory_order_acquire);
        if (marshaler == nullptr) {
            IUnknown* made = nullptr;
            const HRESULT created =
                CoCreateFreeThreadedMarshaler(static_cast<winrt::IManagerCompletedHandler*>(this),
                                              &made);
            if (FAILED(created) || made == nullptr) {
                *out = nullptr;
                return FAILED(created) ? created : E_NOINTERFACE;
            }
            if (m_marshaler.compare_exchange_strong(marshaler, made, std::memory_order_acq_rel)) {
                marshaler = made;
            } else {
                made->Release();  // another thread's marshaler won; `marshaler` holds it
            }
        }
        return marshaler->QueryInterface(iid, out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CompletionDelegate::AddRef() {
    return m_count.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG STDMETHODCALLTYPE CompletionDelegate::Release() {
    const ULONG left = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE CompletionDelegate::Invoke(winrt::IManagerAsyncOperation* operation,
                                                     AsyncStatus) {
    if (operation == nullptr) return E_POINTER;
    SetEvent(m_event);
    return S_OK;
}

}  // namespace harnwick
