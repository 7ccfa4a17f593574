// The foreground sample, the executable name and the idle time, against real
// windows and processes under Wine.

#include <cstdint>
#include <string>

#include "app/base/ascii_text.h"
#include <gtest/gtest.h>

#include "platform/windows/win32_sampler.h"
#include "platform/windows/win32_text.h"
#include "win32_test_support.h"

using namespace harnwick;

namespace {

std::string own_exe_lowered() { return lowercase_ascii(wide_to_utf8(test::own_exe_name())); }

NativeWindow native(HWND window) {
    return static_cast<NativeWindow>(reinterpret_cast<std::uintptr_t>(window));
}

// Waits until `window` is the one in front, as the sampler sees it.
// `ms` is stretched by the tests' patience.
std::optional<ForegroundSample> foreground_becomes(HWND window, DWORD ms) {
    const ULONGLONG until = GetTickCount64() + test::patient_ms(ms);
    std::optional<ForegroundSample> sample;
    do {
        test::pump(20);
        sample = sample_foreground();
        if (sample && sample->window == native(window)) return sample;
    } while (GetTickCount64() < until);
    return sample;
}

}  // namespace

TEST(Win32Sampler, OwnWindowInFrontIsTheSample) {
    // Non-ASCII in all three UTF-8 lengths and a pair of surrogates.
    const std::wstring title = L"Caf\u00e9 \u6ce8\u610f \U0001F3AF focus";
    HWND window = test::make_window(title);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    const auto sample = foreground_becomes(window, 10000);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->window, native(window));
    EXPECT_EQ(sample->title,
              std::string("Caf\xc3\xa9 \xe6\xb3\xa8\xe6\x84\x8f \xf0\x9f\x8e\xaf focus"));
    EXPECT_EQ(sample->pid, GetCurrentProcessId());
    EXPECT_EQ(sample->exe, std::string("harnwicksampler.exe"));
    EXPECT_EQ(sample->exe, own_exe_lowered());
    DestroyWindow(window);
}

TEST(Win32Sampler, TitlesAreCutAt2048UnitsAndMayBeEmpty) {
    // 2047 letters, then a surrogate pair that the cut splits, then more.
    std::wstring long_title(2047, L'x');
    long_title += L"\U0001F3AF";
    long_title += std::wstring(950, L'y');
    HWND window = test::make_window(long_title);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowTextLengthW(window), 2999);
    const ForegroundSample cut = sample_window(window);
    EXPECT_EQ(cut.title, std::string(2047, 'x') + "\xef\xbf\xbd");

    SetWindowTextW(window, L"");
    EXPECT_EQ(sample_window(window).title, std::string());
    DestroyWindow(window);
}

TEST(Win32Sampler, WindowOfASecondProcess) {
    const std::wstring title = L"Harnwick second \u00c4PP";
    test::Child child("window", {title});
    ASSERT_TRUE(child.started());
    HWND window = test::find_window(child.pid(), title, 30000);
    ASSERT_NE(window, nullptr);

    const ForegroundSample sample = sample_window(window);
    EXPECT_EQ(sample.window, native(window));
    EXPECT_EQ(sample.title, std::string("Harnwick second \xc3\x84PP"));
    EXPECT_EQ(sample.pid, child.pid());
    EXPECT_EQ(sample.exe, own_exe_lowered());

    // The child put its window in front; the sampler sees it there.
    const auto front = foreground_becomes(window, 10000);
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->window, native(window));
    EXPECT_EQ(front->pid, child.pid());
}

TEST(Win32Sampler, WindowGoneBetweenTheCallsStillGivesASample) {
    HWND window = test::make_window(L"Harnwick gone");
    ASSERT_NE(window, nullptr);
    DestroyWindow(window);
    const ForegroundSample sample = sample_window(window);
    EXPECT_EQ(sample.window, native(window));
    EXPECT_EQ(sample.title, std::string());
    EXPECT_EQ(sample.exe, std::string());
    EXPECT_EQ(sample.pid, 0U);
}

TEST(Win32Sampler, UnreadableProcessesGiveAnEmptyExe) {
    // Wine has no protected processes; a process that cannot be opened stands in.
    EXPECT_EQ(executable_name(0), std::string());
    EXPECT_EQ(executable_name(0x7ffffff0), std::string());
    EXPECT_EQ(executable_name(GetCurrentProcessId()), own_exe_lowered());
}

TEST(Win32Sampler, IdleArithmeticIsWrapSafe) {
    struct Case {
        std::uint32_t now, input, seconds;
    };
    const Case cases[] = {
        {59999, 0, 59},
        {60000, 0, 60},
        {999, 0, 0},
        {1000, 1000, 0},
        {500, 0xFFFFFC18U, 1},       // wrapped 1.5 s ago
        {119990, 0xFFFFFFF6U, 120},  // wrapped two minutes ago
        {0xFFFFFFFFU, 0, 4294967},   // the whole range
    };
    for (const Case& c : cases) EXPECT_EQ(idle_seconds_between(c.now, c.input), c.seconds);
}

TEST(Win32Sampler, IdleTimeRestartsWithInput) {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = 1;
    move.mi.dy = 1;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    ASSERT_EQ(SendInput(1, &move, sizeof move), 1U);
    test::pump(100);
    EXPECT_LE(idle_seconds(), 1U);
    Sleep(2100);
    const std::uint32_t later = idle_seconds();
    EXPECT_GE(later, 2U);
    EXPECT_LE(later, 2U + test::patient_ms(2000) / 1000);  // a busy machine oversleeps
    SendInput(1, &move, sizeof move);
    test::pump(100);
    EXPECT_LE(idle_seconds(), 1U);
}

TEST(Win32Sampler, Utf16DecodingReplacesUnpairedSurrogates) {
    struct Case {
        std::wstring in;
        std::string out;
    };
    const Case cases[] = {
        {L"plain", "plain"},
        {std::wstring{L'a', wchar_t(0xD83C), wchar_t(0xDFAF)}, "a\xf0\x9f\x8e\xaf"},
        {std::wstring{L'a', wchar_t(0xD83C)}, "a\xef\xbf\xbd"},
        {std::wstring{wchar_t(0xDFAF), L'b'},
         "\xef\xbf\xbd"
         "b"},
        {std::wstring{wchar_t(0xDFAF), wchar_t(0xD83C)}, "\xef\xbf\xbd\xef\xbf\xbd"},
        {std::wstring{wchar_t(0x00E9), wchar_t(0x20AC)}, "\xc3\xa9\xe2\x82\xac"},
    };
    for (const Case& c : cases) EXPECT_EQ(wide_to_utf8(c.in), c.out);
    EXPECT_EQ(utf8_to_wide("Caf\xc3\xa9 \xf0\x9f\x8e\xaf"), L"Caf\u00e9 \U0001F3AF");
}
