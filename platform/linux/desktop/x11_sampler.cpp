#include "platform/linux/desktop/x11_sampler.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>

#include "app/base/ascii_text.h"
#include "app/base/unicode_text.h"

namespace harnwick {
namespace {

constexpr std::string_view k_deleted_mark = " (deleted)";

// Browsers by the names of their executables on Linux, with the name the same
// browser has on Windows, which the catalog's browser list and the extension's
// tab reports know. A name ending in '*' stands for every name that begins
// with the rest: the channels' own (google-chrome-beta, microsoft-edge-dev).
// Names that ".exe" alone would make right (chrome, msedge) are here too, so
// that this is the one list of the browsers this layer knows.
struct BrowserName {
    std::string_view linux_name;
    std::string_view windows_name;
};
constexpr BrowserName k_browser_names[] = {
    {"chrome", "chrome.exe"},
    {"google-chrome*", "chrome.exe"},
    {"chromium", "chrome.exe"},
    {"chromium-browser", "chrome.exe"},
    {"firefox", "firefox.exe"},
    {"firefox-esr", "firefox.exe"},
    {"msedge", "msedge.exe"},
    {"microsoft-edge*", "msedge.exe"},
    {"brave", "brave.exe"},
    {"brave-browser*", "brave.exe"},
    // The vivaldi script runs vivaldi-bin; vivaldi-stable and -snapshot are its channels.
    {"vivaldi", "vivaldi.exe"},
    {"vivaldi-*", "vivaldi.exe"},
    {"opera", "opera.exe"},
    {"opera-beta", "opera.exe"},
    {"opera-developer", "opera.exe"},
};

// The Windows name of the browser whose Linux executable is called `name`
// (already lower-cased); none for any other program.
std::optional<std::string_view> browser_windows_name(std::string_view name) {
    for (const BrowserName& browser : k_browser_names) {
        std::string_view pattern = browser.linux_name;
        const bool prefix = pattern.ends_with('*');
        if (prefix) pattern.remove_suffix(1);
        if (prefix ? name.starts_with(pattern) : name == pattern) return browser.windows_name;
    }
    return std::nullopt;
}

// STRING (Latin-1), COMPOUND_TEXT or UTF8_STRING to UTF-8, through Xlib's own
// converters (they do not depend on the process's locale). Empty when the
// encoding is one Xlib cannot convert.
std::string text_property_to_utf8(Display* display, const X11TextProperty& property) {
    XTextProperty text{};
    text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(property.bytes.data()));
    text.encoding = property.type;
    text.format = 8;
    text.nitems = property.bytes.size();
    char** list = nullptr;
    int count = 0;
    std::string out;
    // A negative result is a failure; a positive one counts characters Xlib
    // could not convert and put its default character in place of.
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= 0 && list != nullptr) {
        // A NUL inside the property separates list elements; a title is one text.
        for (int i = 0; i < count; ++i) out += list[i];
    }
    if (list != nullptr) XFreeStringList(list);
    return out;
}

// The last part of an executable's path as /proc gives it, ASCII lower-cased.
// The kernel's " (deleted)" mark, shown while a program runs from a binary
// that an update has replaced, is not part of it.
std::string executable_base_name(std::string_view path) {
    if (path.ends_with(k_deleted_mark)) path.remove_suffix(k_deleted_mark.size());
    return lowercase_ascii(rfind_path_separator(path, '/', '/'));
}

// Wine's loader, which is the executable of every Windows program Wine runs:
// "wine" and "wine64", and the preloaders that some builds start first.
bool is_wine_loader_name(std::string_view name) {
    return name == "wine" || name == "wine64" || name == "wine-preloader" ||
           name == "wine64-preloader";
}

// The first argument of a process's command line (/proc/PID/cmdline), read up
// to its NUL; empty when it cannot be read or is longer than any path.
std::string first_argument(const std::string& file) {
    constexpr std::size_t k_limit = 65536;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    std::array<char, 4096> chunk{};
    while (text.size() < k_limit && text.find('\0') == std::string::npos) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    close(fd);
    const std::size_t end = text.find('\0');
    // Cut before its end: not a name to judge by.
    if (end == std::string::npos && text.size() >= k_limit) return {};
    return text.substr(0, end);
}

}  // namespace

std::string exe_name_from_path(std::string_view path) {
    std::string name = executable_base_name(path);
    if (name.empty()) return {};
    if (const auto browser = browser_windows_name(name)) return std::string(*browser);
    return name + ".exe";
}

std::string wine_program_name(std::string_view command_line) {
    const std::string_view first = command_line.substr(0, command_line.find('\0'));
    const std::string name = lowercase_ascii(rfind_path_separator(first, '\\', '/'));
    if (name.empty() || is_wine_loader_name(name)) return {};
    return name;
}

std::string executable_name(std::uint32_t pid) {
    if (pid == 0) return {};
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::string link = folder + "/exe";
    std::array<char, 4096> path{};
    const ssize_t length = readlink(link.c_str(), path.data(), path.size());
    // A result that fills the buffer may be cut: not a name to judge by.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    const std::string_view exe(path.data(), static_cast<std::size_t>(length));
    if (is_wine_loader_name(executable_base_name(exe))) {
        std::string windows = wine_program_name(first_argument(folder + "/cmdline"));
        if (!windows.empty()) return windows;
    }
    return exe_name_from_path(exe);
}

X11Sampler::X11Sampler(std::string display_name) : m_connection(std::move(display_name)) {}

bool X11Sampler::connect() {
    const std::lock_guard lock(m_mutex);
    return m_connection.ensure_open();
}

std::optional<ForegroundSample> X11Sampler::sample_foreground() {
    const std::lock_guard lock(m_mutex);
    if (!m_connection.ensure_open()) return std::nullopt;
    m_connection.clear_error();
    const auto active = m_connection.read_longs(m_connection.root(),
                                                m_connection.atom(X11Atom::net_active_window),
                                                XA_WINDOW, 1);
    if (!active || active->empty()) return std::nullopt;
    const auto window = static_cast<::Window>(active->front());
    if (window == None || window == m_connection.root()) return std::nullopt;
    return sample_locked(window);
}

ForegroundSample X11Sampler::sample_window(NativeWindow window) {
    const std::lock_guard lock(m_mutex);
    if (!m_connection.ensure_open()) return ForegroundSample{window, {}, {}, 0};
    m_connection.clear_error();
    return sample_locked(static_cast<::Window>(window));
}

ForegroundSample X11Sampler::sample_locked(::Window window) {
    ForegroundSample sample;
    sample.window = window;
    // The process comes from the server first: _NET_WM_PID is only what the
    // window says of itself, which old programs (xcalc, xedit) never say and
    // any window may say wrongly, even claiming to be this program's.
    sample.pid = server_pid(window).value_or(0);
    sample.title = read_title(window);
    // The server answers for the client whose ids the window's id falls in,
    // without asking whether the window still exists: once its client has
    // gone, another may hold those ids. A window that still existed when its
    // title was read, after the question (no error since), was that
    // client's all along.
    if (m_connection.last_error() != 0) sample.pid = 0;
    if (sample.pid == 0) {
        // A failed read (the window is gone, or never said) leaves pid 0.
        const auto announced =
            m_connection.read_longs(window, m_connection.atom(X11Atom::net_wm_pid), XA_CARDINAL, 1);
        if (announced && !announced->empty() &&
            announced->front() <= std::numeric_limits<std::uint32_t>::max()) {
            sample.pid = static_cast<std::uint32_t>(announced->front());
        }
    }
    sample.exe = executable_name(sample.pid);
    return sample;
}

std::optional<std::uint32_t> X11Sampler::server_pid(::Window window) {
    Display* display = m_connection.display();
    if (!m_has_client_pids) {
        int event_base = 0;
        int error_base = 0;
        int major = 0;
        int minor = 0;
        // Client ids, the pid among them, came with version 1.2.
        m_has_client_pids = XResQueryExtension(display, &event_base, &error_base) != 0 &&
                            XResQueryVersion(display, &major, &minor) != 0 &&
                            (major > 1 || (major == 1 && minor >= 2));
    }
    if (!*m_has_client_pids) return std::nullopt;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    std::optional<std::uint32_t> pid;
    if (XResQueryClientIds(display, 1, &spec, &count, &ids) == Success) {
        for (long i = 0; i < count && !pid; ++i) {
            // -1 for a client the server knows no process of (over the network).
            const pid_t found = XResGetClientPid(&ids[i]);
            if (found > 0) pid = static_cast<std::uint32_t>(found);
        }
    }
    if (ids != nullptr) XResClientIdsDestroy(count, ids);
    return pid;
}

std::string X11Sampler::read_title(::Window window) {
    // _NET_WM_NAME is UTF-8 and wins when set, even when empty; WM_NAME is the
    // older property in Latin-1 or compound text.
    std::string title;
    const auto net_name =
        m_connection.read_text(window, m_connection.atom(X11Atom::net_wm_name), k_title_read_bytes);
    if (net_name && net_name->type == m_connection.atom(X11Atom::utf8_string)) {
        title = net_name->bytes;
    } else if (const auto wm_name = m_connection.read_text(window,
                                                           m_connection.atom(X11Atom::wm_name),
                                                           k_title_read_bytes)) {
        title = text_property_to_utf8(m_connection.display(), *wm_name);
    }
    const std::string valid = valid_utf8(title);
    return std::string(utf16_prefix(valid, k_title_units));
}

std::uint32_t X11Sampler::idle_seconds() {
    const std::lock_guard lock(m_mutex);
    if (!m_connection.ensure_open()) return 0;
    Display* display = m_connection.display();
    if (!m_has_screensaver) {
        int event_base = 0;
        int error_base = 0;
        m_has_screensaver = XScreenSaverQueryExtension(display, &event_base, &error_base) != 0;
    }
    if (!*m_has_screensaver) return 0;
    XScreenSaverInfo info{};
    if (XScreenSaverQueryInfo(display, m_connection.root(), &info) == 0) return 0;
    const unsigned long seconds = info.idle / 1000UL;
    return seconds > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(seconds);
}

}  // namespace harnwick
