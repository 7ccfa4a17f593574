// Minimize, close, rectangle and place on a window of another process.

#include <gtest/gtest.h>

#include "platform/windows/win32_window_ops.h"
#include "win32_test_support.h"

using namespace harnwick;

namespace {

// Asks `pred` until it holds or `ms`, stretched by the tests' patience, passes.
template <typename Pred>
bool eventually(Pred pred, DWORD ms) {
    const ULONGLONG until = GetTickCount64() + test::patient_ms(ms);
    while (!pred()) {
        if (GetTickCount64() >= until) return false;
        Sleep(20);
    }
    return true;
}

}  // namespace

TEST(Win32WindowOps, PlaceAndReadBackAForeignWindow) {
    const std::wstring title = L"Harnwick placed";
    test::Child child("window", {title});
    ASSERT_TRUE(child.started());
    HWND window = test::find_window(child.pid(), title, 30000);
    ASSERT_NE(window, nullptr);

    const auto before = window_rect(window);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->right - before->left, 320);
    EXPECT_EQ(before->bottom - before->top, 200);

    // Let the child's own activation settle, then put a window of ours in front.
    eventually([&] { return GetForegroundWindow() == window; }, 10000);
    HWND mine = test::make_window(L"Harnwick in front");
    ASSERT_NE(mine, nullptr);
    SetForegroundWindow(mine);
    ASSERT_TRUE(eventually(
        [&] {
            test::pump(20);
            return GetForegroundWindow() == mine;
        },
        10000));

    EXPECT_TRUE(place_window(window, 40, 60, 500, 300).has_value());
    const WindowRect placed{40, 60, 540, 360};
    EXPECT_TRUE(eventually(
        [&] {
            const auto now = window_rect(window);
            return now.has_value() && *now == placed;
        },
        10000));
    // Placing does not activate the window: ours stays in front.
    test::pump(200);
    EXPECT_EQ(GetForegroundWindow(), mine);
    DestroyWindow(mine);
}

TEST(Win32WindowOps, MinimizeAForeignWindow) {
    const std::wstring title = L"Harnwick minimized";
    test::Child child("window", {title});
    ASSERT_TRUE(child.started());
    HWND window = test::find_window(child.pid(), title, 30000);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(minimize_window(window).has_value());
    EXPECT_TRUE(eventually([&] { return IsIconic(window) != FALSE; }, 10000));
}

TEST(Win32WindowOps, CloseAForeignWindow) {
    const std::wstring title = L"Harnwick closed";
    test::Child child("window", {title});
    ASSERT_TRUE(child.started());
    HWND window = test::find_window(child.pid(), title, 30000);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(close_window(window).has_value());
    // The child leaves its message loop with 0 once its window is destroyed.
    EXPECT_EQ(child.wait(15000), DWORD{0});
    EXPECT_FALSE(IsWindow(window));

    // A window that is gone: nothing to read, place or post to.
    EXPECT_FALSE(window_rect(window).has_value());
    EXPECT_FALSE(place_window(window, 0, 0, 10, 10).has_value());
    EXPECT_FALSE(close_window(window).has_value());
    EXPECT_TRUE(minimize_window(window).has_value());  // its result is never a failure
}
