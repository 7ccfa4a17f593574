#pragma once
// One X connection of this layer's own, never GDK's. Each user (the sampler on
// the poll thread, the window operations behind their lock) holds its own, so
// no Display is ever used by two threads at once and none is shared with the
// GTK main loop. (Debian's Xlib 1.8 also initialises its own thread locks, which
// covers the library's process-wide state.)
//
// X errors are normal here: the window in front may close between two requests.
// They are caught per connection by an error hook of its own (an extension hook
// on this Display only), recorded, and read back by the caller; the process-wide
// handler, GDK's or Xlib's default that exits, never sees them.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harnwick {

// The atoms this layer reads and sends, interned once per connection.
enum class X11Atom : std::uint8_t {
    net_active_window,
    net_wm_name,
    net_wm_pid,
    net_close_window,
    wm_name,
    utf8_string,
    count,
};

// A text-like window property as the server holds it (format 8).
struct X11TextProperty {
    Atom type = None;
    std::string bytes;
};

class X11Connection {
public:
    // `display_name` as for XOpenDisplay; empty means the default ($DISPLAY).
    explicit X11Connection(std::string display_name);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Opens the connection unless it is open; false when the server cannot be
    // reached (tried again on the next call).
    bool ensure_open();
    bool is_open() const { return m_display != nullptr; }

    Display* display() const { return m_display; }
    ::Window root() const { return m_root; }
    Atom atom(X11Atom which) const { return m_atoms[static_cast<std::size_t>(which)]; }

    // Forgets any recorded error; call before the requests whose errors matter.
    void clear_error() { m_error = 0; }
    // Waits for the server to process every request sent so far and gives the
    // first error code recorded since clear_error (0 when none).
    unsigned char sync_error();
    unsigned char last_error() const { return m_error; }

    // Format-32 items of a property of type `type`; none when the property is
    // absent, of another type or format, or the window is gone.
    std::optional<std::vector<unsigned long>> read_longs(::Window window, Atom name, Atom type,
                                                         long max_items);
    // A format-8 property of any type, at most `max_bytes` of it.
    std::optional<X11TextProperty> read_text(::Window window, Atom name, long max_bytes);

    // Called by the error hook.
    void record_error(unsigned char code);

private:
    std::string m_display_name;
    Display* m_display = nullptr;
    ::Window m_root = None;
    Atom m_atoms[static_cast<std::size_t>(X11Atom::count)] = {};
    unsigned char m_error = 0;
};

// A short text naming an X error code, for the log ("BadWindow").
std::string x11_error_name(unsigned char code);

}  // namespace harnwick
