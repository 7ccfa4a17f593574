#include "platform/linux/desktop/x11_window_ops.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace harnwick {
namespace {

// EWMH's source indication for a pager or taskbar acting for the user.
constexpr long k_source_pager = 2;
// No window manager nests frames this deep; the bound only stops a loop on a
// server that answers nonsense.
constexpr int k_max_ancestors = 32;

}  // namespace

X11WindowOps::X11WindowOps(std::string display_name) : m_connection(std::move(display_name)) {}

PlatformError X11WindowOps::failure(const char* what, unsigned char code) const {
    return PlatformError{std::string(what) + ": " + x11_error_name(code)};
}

std::expected<void, PlatformError> X11WindowOps::open_and_check(const char* what, ::Window window) {
    if (!m_connection.ensure_open()) {
        return std::unexpected(PlatformError{std::string(what) + ": no X display"});
    }
    m_connection.clear_error();
    // Messages to the window manager name the window but are sent to the root,
    // where a wrong id raises no error: ask about the window itself first.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_connection.display(), window, &attributes) == 0) {
        return std::unexpected(failure(what, m_connection.last_error() != 0
                                                 ? m_connection.last_error()
                                                 : static_cast<unsigned char>(BadWindow)));
    }
    return {};
}

std::expected<void, PlatformError> X11WindowOps::finish(const char* what) {
    if (const unsigned char code = m_connection.sync_error(); code != 0) {
        return std::unexpected(failure(what, code));
    }
    return {};
}

std::expected<void, PlatformError> X11WindowOps::minimize_window(NativeWindow native) {
    const std::lock_guard lock(m_mutex);
    const auto window = static_cast<::Window>(native);
    if (auto checked = open_and_check("minimize", window); !checked) return checked;
    Display* display = m_connection.display();
    if (XIconifyWindow(display, window, DefaultScreen(display)) == 0) {
        return std::unexpected(PlatformError{"minimize: the request could not be sent"});
    }
    return finish("minimize");
}

std::expected<void, PlatformError> X11WindowOps::close_window(NativeWindow native) {
    const std::lock_guard lock(m_mutex);
    const auto window = static_cast<::Window>(native);
    if (auto checked = open_and_check("close", window); !checked) return checked;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_connection.atom(X11Atom::net_close_window);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = k_source_pager;
    if (XSendEvent(m_connection.display(), m_connection.root(), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event) == 0) {
        return std::unexpected(PlatformError{"close: the request could not be sent"});
    }
    return finish("close");
}

std::expected<X11WindowOps::Geometry, PlatformError> X11WindowOps::geometry(const char* what,
                                                                            ::Window window) {
    Display* display = m_connection.display();
    // The window manager's frame is the window's ancestor just below the root;
    // without a manager (or while unmapped) that is the window itself.
    ::Window top = window;
    for (int depth = 0; depth < k_max_ancestors; ++depth) {
        ::Window root = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;
        const Status queried = XQueryTree(display, top, &root, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        if (queried == 0) return std::unexpected(failure(what, m_connection.sync_error()));
        if (parent == None || parent == root) break;
        top = parent;
    }

    auto read = [&](::Window which, int& x, int& y, unsigned& width, unsigned& height,
                    unsigned& border) {
        ::Window root = None;
        unsigned depth = 0;
        return XGetGeometry(display, which, &root, &x, &y, &width, &height, &border, &depth) != 0;
    };
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    int client_x = 0;
    int client_y = 0;
    unsigned client_width = 0;
    unsigned client_height = 0;
    unsigned client_border = 0;
    if (!read(top, x, y, width, height, border) ||
        !read(window, client_x, client_y, client_width, client_height, client_border)) {
        return std::unexpected(failure(what, m_connection.sync_error()));
    }
    // The position is the outer corner of the border; the size is inside it.
    const auto outer_width = static_cast<std::int64_t>(width) + 2LL * border;
    const auto outer_height = static_cast<std::int64_t>(height) + 2LL * border;
    Geometry out;
    out.outer = WindowRect{x, y, static_cast<std::int32_t>(x + outer_width),
                           static_cast<std::int32_t>(y + outer_height)};
    out.client_width = static_cast<std::int32_t>(client_width);
    out.client_height = static_cast<std::int32_t>(client_height);
    return out;
}

std::expected<WindowRect, PlatformError> X11WindowOps::window_rect(NativeWindow native) {
    const std::lock_guard lock(m_mutex);
    const auto window = static_cast<::Window>(native);
    if (!m_connection.ensure_open()) {
        return std::unexpected(PlatformError{"window rectangle: no X display"});
    }
    m_connection.clear_error();
    auto found = geometry("window rectangle", window);
    if (!found) return std::unexpected(found.error());
    return found->outer;
}

std::expected<void, PlatformError> X11WindowOps::place_window(NativeWindow native, std::int32_t x,
                                                              std::int32_t y, std::int32_t width,
                                                              std::int32_t height) {
    const std::lock_guard lock(m_mutex);
    const auto window = static_cast<::Window>(native);
    if (width <= 0 || height <= 0) return std::unexpected(PlatformError{"place: empty size"});
    if (auto checked = open_and_check("place", window); !checked) return checked;
    auto found = geometry("place", window);
    if (!found) return std::unexpected(found.error());
    // X sizes a window without its frame and border: take what they add now
    // off the outer size asked for. The position is the frame's outer corner
    // (the window manager applies the usual north-west gravity).
    const std::int64_t frame_width =
        std::int64_t{found->outer.right} - found->outer.left - found->client_width;
    const std::int64_t frame_height =
        std::int64_t{found->outer.bottom} - found->outer.top - found->client_height;
    const auto client_width = static_cast<unsigned>(std::max<std::int64_t>(1, width - frame_width));
    const auto client_height =
        static_cast<unsigned>(std::max<std::int64_t>(1, height - frame_height));
    XMoveResizeWindow(m_connection.display(), window, x, y, client_width, client_height);
    return finish("place");
}

std::optional<std::uint32_t> X11WindowOps::window_pid(NativeWindow native) {
    const std::lock_guard lock(m_mutex);
    if (!m_connection.ensure_open()) return std::nullopt;
    m_connection.clear_error();
    const auto pid = m_connection.read_longs(static_cast<::Window>(native),
                                             m_connection.atom(X11Atom::net_wm_pid), XA_CARDINAL,
                                             1);
    if (!pid || pid->empty() || pid->front() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(pid->front());
}

}  // namespace harnwick
