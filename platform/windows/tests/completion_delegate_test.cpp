// The completion handler's COM contract, called through its vtable the way
// Windows calls it.

#include <objbase.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows/completion_delegate.h"
#include "win32_test_support.h"

using namespace harnwick;

namespace {

// QueryInterface as a C caller sees it: the interface id by pointer, so null
// can be passed.
using RawQueryInterface = HRESULT(STDMETHODCALLTYPE*)(void* self, const IID* iid, void** out);

// Calls slot 0 of the vtable, which is QueryInterface in every COM interface, so a null IID
// pointer can be passed where REFIID would not allow one.
HRESULT raw_query(IUnknown* object, const IID* iid, void** out) {
    auto** vtable = *reinterpret_cast<void***>(object);
    return reinterpret_cast<RawQueryInterface>(vtable[0])(object, iid, out);
}

// A zero timeout only reads whether the event is signalled; it never blocks.
bool is_set(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// The count after one more reference, leaving it unchanged.
ULONG count_of(IUnknown* object) {
    // AddRef returns the count after the increment, so one less is the count before; the Release
    // then puts it back.
    const ULONG after = object->AddRef();
    object->Release();
    return after - 1;
}

// A non-null value written to `out` before a query, so a refused query is seen to clear it to
// null.
void* const k_garbage = reinterpret_cast<void*>(0x1234);

}  // namespace

TEST(CompletionDelegate, QueryInterfaceContract) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    CompletionDelegate* handler = CompletionDelegate::create(event);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(count_of(handler), ULONG{1});

    void* out = k_garbage;
    // A null IID or a null out pointer is refused with E_POINTER, alone or together.
    EXPECT_EQ(raw_query(handler, nullptr, &out), E_POINTER);
    EXPECT_EQ(raw_query(handler, &IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(raw_query(handler, nullptr, nullptr), E_POINTER);

    const IID supported[] = {IID_IUnknown, winrt::k_iid_agile_object,
                             winrt::k_iid_completed_handler_manager};
    for (const IID& iid : supported) {
        out = nullptr;
        EXPECT_EQ(raw_query(handler, &iid, &out), S_OK);
        // Each supported interface answers with the same IManagerCompletedHandler pointer and one
        // added reference, which the Release below returns.
        EXPECT_EQ(out, static_cast<winrt::IManagerCompletedHandler*>(handler));
        EXPECT_EQ(count_of(handler), ULONG{2});
        handler->Release();
    }

    // IMarshal comes from the free-threaded marshaler, which answers for the
    // delegate's identity.
    IMarshal* marshal = nullptr;
    EXPECT_EQ(handler->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    ASSERT_NE(marshal, nullptr);
    CLSID unmarshaler{};
    // GetUnmarshalClass succeeding shows the object behind IMarshal is ready to marshal the
    // delegate in-process.
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_IUnknown, handler, MSHCTX_INPROC, nullptr,
                                         MSHLFLAGS_NORMAL, &unmarshaler),
              S_OK);
    IUnknown* identity = nullptr;
    EXPECT_EQ(marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // Asking the marshaler for IUnknown yields the delegate itself, so the aggregated object
    // shares the delegate's identity.
    EXPECT_EQ(identity, static_cast<IUnknown*>(handler));
    if (identity != nullptr) identity->Release();
    marshal->Release();
    // With the IMarshal and identity references released, the count is back to the one from
    // create, though the marshaler stays inside the delegate.
    EXPECT_EQ(count_of(handler), ULONG{1});

    const IID others[] = {IID_IDispatch, winrt::k_iid_inspectable, winrt::k_iid_async_info,
                          winrt::k_iid_async_operation_manager, IID_IClassFactory};
    for (const IID& iid : others) {
        out = k_garbage;
        // An unsupported interface returns E_NOINTERFACE and nulls `out`, whatever it held before.
        EXPECT_EQ(raw_query(handler, &iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(count_of(handler), ULONG{1});
    EXPECT_EQ(handler->Release(), ULONG{0});
    CloseHandle(event);
}

TEST(CompletionDelegate, ReferenceCountHoldsAcrossThreads) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CompletionDelegate* handler = CompletionDelegate::create(event);
    ASSERT_NE(handler, nullptr);
    // Eight threads each take and then drop 20000 references; a count that lost updates would not
    // end at 1.
    constexpr int k_threads = 8;
    constexpr int k_rounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([handler] {
            for (int i = 0; i < k_rounds; ++i) handler->AddRef();
            for (int i = 0; i < k_rounds; ++i) handler->Release();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(count_of(handler), ULONG{1});
    EXPECT_EQ(handler->Release(), ULONG{0});
    CloseHandle(event);
}

TEST(CompletionDelegate, InvokeSetsTheEventUnlessTheOperationIsNull) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CompletionDelegate* handler = CompletionDelegate::create(event);
    ASSERT_NE(handler, nullptr);
    // A null operation is refused and the event stays unset.
    EXPECT_EQ(handler->Invoke(nullptr, Completed), E_POINTER);
    EXPECT_FALSE(is_set(event));

    // Any non-null operation will do: the handler never calls into it.
    auto* operation = reinterpret_cast<winrt::IManagerAsyncOperation*>(handler);
    // Invoke runs on a thread of its own, as the system calls it; the wait shows the event was set
    // across threads.
    std::thread system_thread([&] { EXPECT_EQ(handler->Invoke(operation, Completed), S_OK); });
    EXPECT_EQ(WaitForSingleObject(event, test::patient_ms(5000)), WAIT_OBJECT_0);
    system_thread.join();

    // A completion after the waiter closed its handle sets the delegate's own.
    ResetEvent(event);
    // After this close, Invoke still returns S_OK, and the last Release reaching 0 frees the
    // delegate.
    CloseHandle(event);
    EXPECT_EQ(handler->Invoke(operation, Error), S_OK);
    EXPECT_EQ(handler->Release(), ULONG{0});
}
