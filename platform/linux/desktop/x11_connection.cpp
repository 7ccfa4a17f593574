#include "platform/linux/desktop/x11_connection.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlibint.h>  // XESetError, the per-Display error hook
// Xlibint.h defines these as macros; they would shadow std::min and std::max.
#undef min
#undef max

namespace harnwick {
namespace {

// Which of our connections a Display belongs to, for the error hook (Xlib hands
// the hook only the Display). A leaf lock: nothing else is taken while held.
std::mutex g_registry_mutex;
std::vector<std::pair<Display*, X11Connection*>> g_registry;

int record_hook(Display* display, xError* error, XExtCodes* /*codes*/, int* result) {
    {
        const std::lock_guard lock(g_registry_mutex);
        const auto found =
            std::find_if(g_registry.begin(), g_registry.end(),
                         [display](const auto& entry) { return entry.first == display; });
        if (found != g_registry.end()) found->second->record_error(error->errorCode);
    }
    *result = 0;
    return 1;  // handled: the process-wide error handler is not called
}

constexpr std::array<const char*, static_cast<std::size_t>(X11Atom::count)> k_atom_names = {
    "_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "_NET_WM_PID",
    "_NET_CLOSE_WINDOW",  "WM_NAME",      "UTF8_STRING",
};

}  // namespace

X11Connection::X11Connection(std::string display_name) : m_display_name(std::move(display_name)) {}

X11Connection::~X11Connection() {
    if (m_display == nullptr) return;
    {
        const std::lock_guard lock(g_registry_mutex);
        std::erase_if(g_registry, [this](const auto& entry) { return entry.second == this; });
    }
    XCloseDisplay(m_display);
}

bool X11Connection::ensure_open() {
    if (m_display != nullptr) return true;
    Display* display = XOpenDisplay(m_display_name.empty() ? nullptr : m_display_name.c_str());
    if (display == nullptr) return false;

    {
        const std::lock_guard lock(g_registry_mutex);
        g_registry.emplace_back(display, this);
    }
    // An extension record of our own on this Display only; its error hook is
    // consulted before the process-wide handler, for every error on it.
    if (XExtCodes* codes = XAddExtension(display))
        XESetError(display, codes->extension, record_hook);

    std::array<char*, k_atom_names.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = const_cast<char*>(k_atom_names[i]);
    XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, m_atoms);
    m_root = DefaultRootWindow(display);
    m_display = display;
    return true;
}

unsigned char X11Connection::sync_error() {
    if (m_display != nullptr) XSync(m_display, False);
    return m_error;
}

void X11Connection::record_error(unsigned char code) {
    if (m_error == 0) m_error = code;
}

std::optional<std::vector<unsigned long>> X11Connection::read_longs(::Window window, Atom name,
                                                                    Atom type, long max_items) {
    Atom actual_type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_display, window, name, 0, max_items, False, type,
                                          &actual_type, &format, &items, &after, &data);
    std::optional<std::vector<unsigned long>> out;
    if (status == Success && data != nullptr && actual_type == type && format == 32) {
        // Format-32 data comes as an array of long, whatever long's width.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        out.emplace(longs, longs + items);
    }
    if (data != nullptr) XFree(data);
    return out;
}

std::optional<X11TextProperty> X11Connection::read_text(::Window window, Atom name,
                                                        long max_bytes) {
    Atom actual_type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is given in 32-bit units.
    const int status = XGetWindowProperty(m_display, window, name, 0, (max_bytes + 3) / 4, False,
                                          AnyPropertyType, &actual_type, &format, &items, &after,
                                          &data);
    std::optional<X11TextProperty> out;
    if (status == Success && actual_type != None && format == 8) {
        const auto kept = std::min<unsigned long>(items, static_cast<unsigned long>(max_bytes));
        out.emplace(X11TextProperty{actual_type,
                                    std::string(reinterpret_cast<const char*>(data), kept)});
    }
    if (data != nullptr) XFree(data);
    return out;
}

std::string x11_error_name(unsigned char code) {
    static constexpr std::array<const char*, 18> k_names = {
        "Success",   "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    if (code < k_names.size()) return k_names[code];
    return "X error " + std::to_string(code);
}

}  // namespace harnwick
