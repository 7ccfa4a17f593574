// Window operations on real xterms under openbox, checked with xprop, xdotool
// and the xterm process itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/desktop/x11_window_ops.h"
#include "platform/linux/tests/support/x_clients.h"

namespace harnwick {
namespace {

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// What openbox says its frame adds on each side.
std::optional<FrameExtents> frame_extents(testing::XWindowId window) {
    const std::string line = testing::xprop(window, "_NET_FRAME_EXTENTS");
    FrameExtents e;
    // All four numbers must parse; an empty or differently shaped xprop line gives none.
    if (std::sscanf(line.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &e.left,
                    &e.right, &e.top, &e.bottom) != 4) {
        return std::nullopt;
    }
    return e;
}

// The client area as xwininfo reports it: position in root coordinates and size.
std::optional<WindowRect> client_area(testing::XWindowId window) {
    const auto result = testing::run_command({"xwininfo", "-id", std::to_string(window)});
    if (!result || result->status != 0) return std::nullopt;
    int values[4] = {};
    const char* keys[4] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
    for (int i = 0; i < 4; ++i) {
        const auto at = result->out.find(keys[i]);
        if (at == std::string::npos) return std::nullopt;
        // atoi skips the spaces after the key and stops at the first non-digit.
        values[i] = std::atoi(result->out.c_str() + at + std::strlen(keys[i]));
    }
    // Converts position plus size into edges: x 104, y 142, width 492 and height 274 give {104,
    // 142, 596, 416}.
    return WindowRect{values[0], values[1], values[0] + values[2], values[1] + values[3]};
}

class X11WindowOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto front = testing::start_xterm("front");
        auto other = testing::start_xterm("other");
        ASSERT_TRUE(front) << front.error();
        ASSERT_TRUE(other) << other.error();
        m_front = std::move(*front);
        m_other = std::move(*other);
        // Front is activated last, so every test starts with front active and other behind it.
        ASSERT_TRUE(testing::activate_window(m_front.window));
    }

    X11WindowOps m_ops{""};
    testing::XConnection m_x;  // the tests' own view of the server
    testing::XClient m_front;
    testing::XClient m_other;
};

TEST_F(X11WindowOpsTest, PlacesTheOuterRectangleWithoutActivating) {
    // xmessage asks for no size steps (xterm sizes by character cells), so
    // every outer size can be met exactly.
    auto placed = testing::start_client({"xmessage", "-title", "Harnwick placed", "placed"},
                                        "^Harnwick placed$");
    ASSERT_TRUE(placed) << placed.error();
    // Front is activated again after xmessage appears, so it is the active window that placing
    // must leave unchanged.
    ASSERT_TRUE(testing::activate_window(m_front.window));
    const auto frame = frame_extents(placed->window);
    ASSERT_TRUE(frame);
    // Each rectangle is the outer left, top, right and bottom; place_window gets width and height,
    // such as 500 by 300 for the first.
    const WindowRect placements[] = {
        {100, 120, 600, 420},
        {40, 30, 840, 630},
        {300, 200, 520, 380},
    };
    for (const WindowRect& want : placements) {
        ASSERT_TRUE(m_ops.place_window(placed->window, want.left, want.top, want.right - want.left,
                                       want.bottom - want.top));
        std::expected<WindowRect, PlatformError> got;
        // Polls because the window manager applies the move asynchronously.
        EXPECT_TRUE(testing::wait_until([&] {
            got = m_ops.window_rect(placed->window);
            return got == want;
        })) << want.left
            << "," << want.top << " got " << got->left << "," << got->top << "," << got->right
            << "," << got->bottom;
        // The frame stays outside the client, where openbox says it is.
        const WindowRect client{want.left + frame->left, want.top + frame->top,
                                want.right - frame->right, want.bottom - frame->bottom};
        EXPECT_EQ(client_area(placed->window), client);
        // Placing must not change which window is active.
        EXPECT_EQ(testing::active_window(m_x), m_front.window);
    }
}

TEST_F(X11WindowOpsTest, MinimizesAndClosesThroughTheWindowManager) {
    ASSERT_TRUE(m_ops.minimize_window(m_front.window));
    // Minimizing shows up as Iconic in WM_STATE, while other must stay Normal.
    EXPECT_TRUE(testing::wait_until([&] {
        return testing::xprop(m_front.window, "WM_STATE").find("window state: Iconic") !=
               std::string::npos;
    }));
    EXPECT_NE(testing::xprop(m_other.window, "WM_STATE").find("window state: Normal"),
              std::string::npos);

    ASSERT_TRUE(m_ops.close_window(m_other.window));
    // Closing other ends its xterm process within ten seconds, while front keeps running.
    EXPECT_TRUE(m_other.process.wait_for(std::chrono::milliseconds(10000)));
    EXPECT_TRUE(m_front.process.running());
}

TEST_F(X11WindowOpsTest, AGoneWindowIsAnErrorNotACrash) {
    const auto gone = m_other.window;
    m_other.process.stop();
    // Stopping the process removes its window; the wait ends once xwininfo no longer finds the id.
    ASSERT_TRUE(testing::wait_until([&] { return !testing::window_exists(gone); }));

    // Each operation runs on the same gone id during initialisation, in order. window_rect's value
    // is reduced to void so that all four results share one type.
    const struct {
        const char* what;
        std::expected<void, PlatformError> result;
    } cases[] = {
        {"minimize", m_ops.minimize_window(gone)},
        {"close", m_ops.close_window(gone)},
        {"place", m_ops.place_window(gone, 0, 0, 100, 100)},
        {"rectangle",
         [&]() -> std::expected<void, PlatformError> {
             auto rect = m_ops.window_rect(gone);
             if (!rect) return std::unexpected(rect.error());
             return {};
         }()},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result) << c.what;
        // Each failure message must carry the X error name BadWindow.
        EXPECT_NE(c.result.error().message.find("BadWindow"), std::string::npos)
            << c.what << ": " << c.result.error().message;
    }
    // The connection still serves the windows that are there.
    EXPECT_TRUE(m_ops.window_rect(m_front.window));
    // A zero width is rejected even on a live window.
    EXPECT_FALSE(m_ops.place_window(m_front.window, 0, 0, 0, 10));

    // Calls through an ops object on display :4095 are expected to fail as well.
    X11WindowOps nowhere(":4095");
    EXPECT_FALSE(nowhere.window_rect(m_front.window));
    EXPECT_FALSE(nowhere.close_window(m_front.window));
}

}  // namespace
}  // namespace harnwick
