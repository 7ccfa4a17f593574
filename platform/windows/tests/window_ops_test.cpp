// Minimize, close, rectangle and place on a window of another process.

#include "harness.h"
#include "platform/windows/win32_window_ops.h"

using namespace harnwick;

namespace {

template <typename Pred>
bool eventually(Pred pred, DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (!pred()) {
        if (GetTickCount64() >= until) return false;
        Sleep(20);
    }
    return true;
}

}  // namespace

HARNESS_TEST(place_and_read_back_a_foreign_window) {
    const std::wstring title = L"Harnwick placed";
    harness::Child child("window", {title});
    REQUIRE(child.started());
    HWND window = harness::find_window(child.pid(), title, 30000);
    REQUIRE(window != nullptr);

    const auto before = window_rect(window);
    REQUIRE(before.has_value());
    CHECK_EQ(before->right - before->left, 320);
    CHECK_EQ(before->bottom - before->top, 200);

    // Let the child's own activation settle, then put a window of ours in front.
    eventually([&] { return GetForegroundWindow() == window; }, 10000);
    HWND mine = harness::make_window(L"Harnwick in front");
    REQUIRE(mine != nullptr);
    SetForegroundWindow(mine);
    harness::pump(100);
    REQUIRE(GetForegroundWindow() == mine);

    CHECK(place_window(window, 40, 60, 500, 300).has_value());
    const WindowRect placed{40, 60, 540, 360};
    CHECK(eventually(
        [&] {
            const auto now = window_rect(window);
            return now.has_value() && *now == placed;
        },
        10000));
    // Placing does not activate the window: ours stays in front.
    harness::pump(200);
    CHECK(GetForegroundWindow() == mine);
    DestroyWindow(mine);
}

HARNESS_TEST(minimize_a_foreign_window) {
    const std::wstring title = L"Harnwick minimized";
    harness::Child child("window", {title});
    REQUIRE(child.started());
    HWND window = harness::find_window(child.pid(), title, 30000);
    REQUIRE(window != nullptr);
    CHECK(!IsIconic(window));
    CHECK(minimize_window(window).has_value());
    CHECK(eventually([&] { return IsIconic(window) != FALSE; }, 10000));
}

HARNESS_TEST(close_a_foreign_window) {
    const std::wstring title = L"Harnwick closed";
    harness::Child child("window", {title});
    REQUIRE(child.started());
    HWND window = harness::find_window(child.pid(), title, 30000);
    REQUIRE(window != nullptr);
    CHECK(close_window(window).has_value());
    // The child leaves its message loop with 0 once its window is destroyed.
    CHECK_EQ(child.wait(15000), DWORD{0});
    CHECK(!IsWindow(window));

    // A window that is gone: nothing to read, place or post to.
    CHECK(!window_rect(window).has_value());
    CHECK(!place_window(window, 0, 0, 10, 10).has_value());
    CHECK(!close_window(window).has_value());
    CHECK(minimize_window(window).has_value());  // its result is never a failure
}
