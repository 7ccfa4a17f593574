#pragma once
// The few Windows Runtime interfaces the media check needs and mingw-w64 does not
// declare: the system media session manager, its sessions and playback info, the
// asynchronous request with its completion handler, and the session list. Written
// from the published Windows.Media.Control and Windows.Foundation contracts; only
// the slots we call are named, the rest are placeholders that keep the order.
//
// The interface ids of the parameterised interfaces are derived the way the
// Windows Runtime derives them (a name-based UUID, SHA-1 over the namespace
// 11f47ad5-7b73-42c0-abae-878b1e16adee and the type signature). The signatures:
//   Manager = rc(Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager;
//               {cace8eac-e86e-504a-ab31-5ff8ff1bce49})
//   Session = rc(Windows.Media.Control.GlobalSystemMediaTransportControlsSession;
//               {7148c835-9b14-5ae2-ab85-dc9b1c14e1a8})
//   IAsyncOperation<Manager>                = pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};Manager)
//   AsyncOperationCompletedHandler<Manager> = pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};Manager)
//   IVectorView<Session>                    = pinterface({bbe1fa4c-b0e3-4583-baef-1f1b2e483e56};Session)
//   IIterable<Session>                      = pinterface({faa585ea-6214-4217-afda-7f46de5869b3};Session)
//   IIterator<Session>                      = pinterface({6a79e863-4300-459a-9966-cbb660963ee1};Session)

#include <windows.h>
#include <asyncinfo.h>
#include <inspectable.h>

namespace harnwick::winrt {

inline constexpr wchar_t k_manager_class[] =
    L"Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager";

// GlobalSystemMediaTransportControlsSessionPlaybackStatus
enum class PlaybackStatus : INT32 {
    closed = 0,
    opened = 1,
    changing = 2,
    stopped = 3,
    playing = 4,
    paused = 5,
};

inline constexpr GUID k_iid_agile_object = {
    0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};
inline constexpr GUID k_iid_manager_statics = {
    0x2050c4ee, 0x11a0, 0x57de, {0xae, 0xd7, 0xc9, 0x7c, 0x70, 0x33, 0x82, 0x45}};
inline constexpr GUID k_iid_manager = {
    0xcace8eac, 0xe86e, 0x504a, {0xab, 0x31, 0x5f, 0xf8, 0xff, 0x1b, 0xce, 0x49}};
inline constexpr GUID k_iid_session = {
    0x7148c835, 0x9b14, 0x5ae2, {0xab, 0x85, 0xdc, 0x9b, 0x1c, 0x14, 0xe1, 0xa8}};
inline constexpr GUID k_iid_playback_info = {
    0x94b4b6cf, 0xe8ba, 0x51ad, {0x87, 0xa7, 0xc1, 0x0a, 0xde, 0x10, 0x61, 0x27}};
inline constexpr GUID k_iid_async_operation_manager = {
    0x3eec115e, 0x7346, 0x5c27, {0x8c, 0x5f, 0xda, 0x78, 0x51, 0x4a, 0x27, 0x7b}};
inline constexpr GUID k_iid_completed_handler_manager = {
    0x10f0074e, 0x923d, 0x5510, {0x8f, 0x4a, 0xdd, 0xe3, 0x77, 0x54, 0xca, 0x0e}};
inline constexpr GUID k_iid_vector_view_session = {
    0x9b2672da, 0x5088, 0x5a1d, {0xac, 0xd9, 0xa3, 0xfc, 0x5e, 0xf1, 0xcf, 0xa4}};
inline constexpr GUID k_iid_iterable_session = {
    0x6c594bfe, 0xb3dd, 0x5f1d, {0xa7, 0x8f, 0x3a, 0x2d, 0x9e, 0x93, 0x7c, 0xa3}};
inline constexpr GUID k_iid_iterator_session = {
    0xec2e1c43, 0x67db, 0x5985, {0xb2, 0xfa, 0x91, 0xfd, 0x6a, 0x9c, 0x1e, 0xbf}};
// IInspectable, IActivationFactory and IAsyncInfo: mingw declares the ids but
// ships no definition.
inline constexpr GUID k_iid_inspectable = {
    0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};
inline constexpr GUID k_iid_activation_factory = {
    0x00000035, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID k_iid_async_info = {
    0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IPlaybackInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Controls(IInspectable** controls) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PlaybackStatus(PlaybackStatus* status) = 0;
};

struct ISession : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_SourceAppUserModelId(HSTRING* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetMediaPropertiesAsync(IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimelineProperties(IInspectable** properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPlaybackInfo(IPlaybackInfo** info) = 0;
};

struct ISessionIterator : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Current(ISession** current) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has_current) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean* has_current) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, ISession** items, UINT32* count) = 0;
};

struct ISessionIterable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE First(ISessionIterator** first) = 0;
};

struct ISessionVectorView : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, ISession** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE IndexOf(ISession* item, UINT32* index, boolean* found) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, ISession** items,
                                              UINT32* count) = 0;
};

struct IManager : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetCurrentSession(ISession** session) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSessions(ISessionVectorView** sessions) = 0;
};

struct IManagerAsyncOperation;

// AsyncOperationCompletedHandler<GlobalSystemMediaTransportControlsSessionManager>
struct IManagerCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IManagerAsyncOperation* operation,
                                             AsyncStatus status) = 0;
};

// IAsyncOperation<GlobalSystemMediaTransportControlsSessionManager>
struct IManagerAsyncOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IManagerCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IManagerCompletedHandler** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(IManager** results) = 0;
};

struct IManagerStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RequestAsync(IManagerAsyncOperation** operation) = 0;
};

}  // namespace harnwick::winrt
