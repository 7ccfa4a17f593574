// The core's threads on Windows: the name a thread gives itself, and a job on
// a thread with a stack of its own size.

#include <windows.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "app/base/thread_name.h"
#include "app/startup/stack_thread.h"

// Not declared by mingw-w64's headers (kernel32, Windows 10 version 1607).
extern "C" __declspec(dllimport) HRESULT WINAPI
    GetThreadDescription(HANDLE thread, PWSTR* description);

using namespace harnwick;

namespace {

std::string own_name() {
    PWSTR text = nullptr;
    std::string name;
    if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &text)) && text != nullptr) {
        for (const wchar_t* c = text; *c != L'\0'; ++c) name.push_back(static_cast<char>(*c));
    }
    if (text != nullptr) LocalFree(text);
    return name;
}

std::size_t own_stack_size() {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return static_cast<std::size_t>(high - low);
}

TEST(ThreadName, NamesTheCallingThreadAndCutsLongNames) {
    std::string whole;
    std::string cut;
    std::thread thread([&] {
        set_current_thread_name("harnwick-bridge");
        whole = own_name();
        set_current_thread_name("harnwick-much-too-long-a-name");
        cut = own_name();
    });
    thread.join();
    EXPECT_EQ(whole, "harnwick-bridge");
    EXPECT_EQ(cut, "harnwick-much-t");
}

TEST(StackThread, RunsTheJobOnAStackOfTheSizeAskedAndWaitsForIt) {
    // Above the executable's default stack of 2 MiB, so that only the asked
    // size passes.
    constexpr std::size_t k_size = std::size_t{16} * 1024 * 1024;
    std::size_t seen = 0;
    std::string name;
    ASSERT_TRUE(run_on_thread_with_stack(k_size, "harnwick-test", [&] {
        seen = own_stack_size();
        name = own_name();
    }));
    EXPECT_GE(seen, k_size);
    EXPECT_EQ(name, "harnwick-test");
}

TEST(StackThread, AStackTheSystemRefusesGivesItsReason) {
    // More than the whole address space a process has.
    bool ran = false;
    const auto made =
        run_on_thread_with_stack(std::size_t{1} << 62, "harnwick-test", [&] { ran = true; });
    ASSERT_FALSE(made);
    // The system's own text, which Wine words otherwise than Windows, then the
    // number: ERROR_NOT_ENOUGH_MEMORY.
    constexpr std::string_view k_number = " (os error 8)";
    EXPECT_TRUE(made.error().ends_with(k_number)) << made.error();
    EXPECT_GT(made.error().size(), k_number.size()) << made.error();
    EXPECT_NE(made.error()[made.error().size() - k_number.size() - 1], '.') << made.error();
    EXPECT_FALSE(ran);
}

}  // namespace
