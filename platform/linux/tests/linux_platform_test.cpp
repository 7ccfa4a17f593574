// The assembled Linux platform: random bytes, the data folder, and the parts
// used from the threads that use them in the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/linux/desktop/linux_platform.h"
#include "platform/linux/tests/support/x_clients.h"
#include "tests/support/child_process.h"

namespace harnwick {
namespace {

// Sets an environment variable for one scope, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(LinuxPlatform, RandomBytesFillTheWholeBuffer) {
    LinuxPlatform platform(LinuxDesktop::from_environment());
    for (const std::size_t size : {std::size_t{0}, std::size_t{32}, std::size_t{1} << 20}) {
        std::vector<std::uint8_t> a(size, 0);
        std::vector<std::uint8_t> b(size, 0);
        ASSERT_TRUE(platform.random_bytes(a)) << size;
        ASSERT_TRUE(platform.random_bytes(b)) << size;
        if (size == 0) continue;
        EXPECT_NE(a, b) << size;
        // A buffer left partly unfilled would end in its zeros.
        const auto tail = std::min<std::size_t>(size, 32);
        EXPECT_FALSE(std::all_of(a.end() - static_cast<std::ptrdiff_t>(tail), a.end(),
                                 [](std::uint8_t v) { return v == 0; }))
            << size;
    }
}

TEST(LinuxPlatform, DataFolderFollowsTheXdgRules) {
    const struct {
        const char* what;
        const char* data_home;
        const char* home;
        std::string expected;
    } cases[] = {
        {"XDG_DATA_HOME", "/data/here", "/home/u", "/data/here/com.harnwick.app"},
        {"a relative XDG_DATA_HOME is ignored", "rel/data", "/home/u",
         "/home/u/.local/share/com.harnwick.app"},
        {"an empty XDG_DATA_HOME is ignored", "", "/home/u",
         "/home/u/.local/share/com.harnwick.app"},
        {"no XDG_DATA_HOME", nullptr, "/home/u", "/home/u/.local/share/com.harnwick.app"},
        {"no HOME either", nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
        ScopedEnv home("HOME", c.home);
        const auto folder = xdg_data_folder("com.harnwick.app");
        ASSERT_TRUE(folder) << c.what;
        if (c.expected.empty()) {
            // From the account's entry in the password database.
            EXPECT_EQ(folder->filename(), "com.harnwick.app") << c.what;
            EXPECT_TRUE(folder->is_absolute()) << c.what;
            EXPECT_EQ(folder->parent_path().filename(), "share") << c.what;
        } else {
            EXPECT_EQ(*folder, c.expected) << c.what;
        }
    }
}

TEST(LinuxPlatform, PollThreadAndPublishingThreadsAtOnce) {
    auto front = testing::start_xterm("poll thread");
    ASSERT_TRUE(front) << front.error();
    ASSERT_TRUE(testing::activate_window(front->window));

    LinuxPlatform platform(LinuxDesktop::from_environment());
    EXPECT_EQ(platform.current_process_id(), static_cast<std::uint32_t>(getpid()));
    // The media check answers once it has heard from the bus.
    ASSERT_TRUE(testing::wait_until([&] { return platform.media_playing().has_value(); }));
    std::atomic<int> seen{0};
    std::atomic<bool> media_ok{true};
    // The poller's rounds on a thread of its own, as in the program...
    std::thread poll([&] {
        platform.init_poll_thread();
        for (int i = 0; i < 50; ++i) {
            const auto sample = platform.sample_foreground();
            if (sample && sample->window == front->window && sample->title == "poll thread" &&
                sample->exe == "xterm.exe") {
                ++seen;
            }
            (void)platform.idle_seconds();
            if (i % 10 == 0 && !platform.media_playing()) media_ok = false;
        }
    });
    // ...while publishing tails on two others act on windows.
    std::vector<std::thread> publishers;
    std::atomic<int> rects{0};
    for (int t = 0; t < 2; ++t) {
        publishers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (platform.window_rect(front->window)) ++rects;
            }
        });
    }
    poll.join();
    for (auto& p : publishers) p.join();
    EXPECT_EQ(seen.load(), 50);
    EXPECT_EQ(rects.load(), 100);
    EXPECT_TRUE(media_ok.load());
}

TEST(LinuxPlatform, PlacesOtherProgramsWindowsButLeavesItsOwnToTheShell) {
    auto window = testing::start_xterm("placed or not");
    ASSERT_TRUE(window) << window.error();
    LinuxPlatform platform(LinuxDesktop::from_environment());
    ASSERT_TRUE(platform.place_window(window->window, 40, 50, 300, 200));
    // The window manager moves it a moment later.
    std::expected<WindowRect, PlatformError> placed;
    EXPECT_TRUE(testing::wait_until([&] {
        placed = platform.window_rect(window->window);
        return placed && placed->left == 40 && placed->top == 50;
    })) << "at "
        << (placed ? placed->left : -1) << "," << (placed ? placed->top : -1);

    // The same window claimed by this process: GTK would undo such a move.
    ASSERT_TRUE(testing::xprop_set(window->window, {"-f", "_NET_WM_PID", "32c", "-set",
                                                    "_NET_WM_PID", std::to_string(getpid())}));
    const auto refused = platform.place_window(window->window, 400, 300, 300, 200);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "place: the shell places the program's own windows");
    const auto kept = platform.window_rect(window->window);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->left, 40);
}

}  // namespace
}  // namespace harnwick
