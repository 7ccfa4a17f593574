// The tray icon as hosts see it: a StatusNotifierItem read and clicked over
// the bus as a panel does, and the XEmbed icon in a system tray (trayer)
// when there is no host or no bus at all.

#include <gtest/gtest.h>

#include <span>
#include <thread>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "app/resources/embedded.h"
#include "platform/linux/tests/support/desktop_session.h"
#include "platform/linux/tests/support/x_clients.h"
#include "platform/linux/tests/support/x_windows.h"
#include "probe_client.h"
#include "sni_watcher_stub.h"

namespace harnwick::testing {
namespace {

constexpr const char* k_item = "org.kde.StatusNotifierItem";
constexpr const char* k_menu = "com.canonical.dbusmenu";

// Channels are 0 to 255; the defaulted == lets EXPECT_EQ compare a pixmap's pixel with a decoded
// picture's pixel in all four channels, alpha included.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// The middle pixel of one of the embedded pictures.
Rgba picture_centre(std::span<const unsigned char> png) {
    // The whole PNG goes in with one write, and the loader is closed before the pixbuf is fetched,
    // since a loader's pixbuf can be incomplete until the input ends.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The sample point is half the width across and three quarters of the height down, so a 32x32
    // picture is read at (16, 24).
    const int x = gdk_pixbuf_get_width(pixbuf) / 2;
    const int y =
        gdk_pixbuf_get_height(pixbuf) * 3 / 4;  // on the padlock's body, beside the keyhole
    // The row offset uses the rowstride, not width times channels, because gdk-pixbuf rows may
    // carry padding at their ends.
    const guint8* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    Rgba out{p[0], p[1], p[2], p[3]};
    // The pixbuf belongs to the loader, so dropping the loader frees it; the pixel has already
    // been copied into out.
    g_object_unref(loader);
    return out;
}

// The same pixel of the item's pixmap (ARGB, network order).
Rgba pixmap_centre(GVariant* pixmaps) {
    Rgba out;
    // An absent property or any count of pixmaps other than one gives the all-zero default, and
    // the comparison with the picture then fails.
    if (!pixmaps || g_variant_n_children(pixmaps) != 1) return out;
    // IconPixmap has the type a(iiay), one (width, height, bytes) entry per size; only the single
    // entry is read.
    GVariant* first = g_variant_get_child_value(pixmaps, 0);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    // @ay hands back the byte array as its own GVariant reference, which is released below.
    g_variant_get(first, "(ii@ay)", &width, &height, &bytes);
    gsize size = 0;
    const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &size, 1));
    // This is the same spot as picture_centre, in bytes, at four bytes a pixel: for 32x32 it is
    // (24 * 32 + 16) * 4 = 3136.
    const std::size_t at =
        (static_cast<std::size_t>(height * 3 / 4) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(width / 2)) *
        4;
    // The offset is used only when the pixmap is exactly 32x32 with 4096 bytes, so at + 3 stays
    // inside the data; the bytes run A, R, G, B and are reordered to gdk-pixbuf's R, G, B, A.
    if (width == 32 && height == 32 && size == 32u * 32u * 4u)
        out = {data[at + 1], data[at + 2], data[at + 3], data[at]};
    g_variant_unref(bytes);
    g_variant_unref(first);
    return out;
}

// ToolTip is (sa(iiay)ss), and child 2 is its title; a missing property gives an empty string.
std::string tooltip_title(GVariant* tooltip) {
    if (!tooltip) return "";
    const gchar* title = nullptr;
    // &s borrows the text from the variant rather than copying it, so it is copied into a
    // std::string before the caller's Owned releases the reply.
    g_variant_get_child(tooltip, 2, "&s", &title);
    std::string out = title ? title : "";
    return out;
}

// The defaults match what dbusmenu assumes when a property is left out: enabled, and not a
// separator.
struct MenuEntry {
    int id = 0;
    std::string label;
    bool enabled = true;
    bool separator = false;
};

// The GetLayout reply is (u(ia{sv}av)), a revision and then the root item; only the root's direct
// children are read, each boxed in a variant, in layout order.
std::vector<MenuEntry> menu_entries(GVariant* layout) {
    std::vector<MenuEntry> out;
    if (!layout) return out;
    GVariant* root = g_variant_get_child_value(layout, 1);  // (ia{sv}av)
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        MenuEntry entry;
        GVariant* properties = nullptr;
        // The nullptr for the av skips the child's own children; only id and properties are kept.
        g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
        const gchar* text = nullptr;
        // An item with no label keeps an empty one, as the separator does.
        if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
        gboolean enabled = TRUE;
        if (g_variant_lookup(properties, "enabled", "b", &enabled)) entry.enabled = enabled;
        const gchar* type = nullptr;
        if (g_variant_lookup(properties, "type", "&s", &type))
            entry.separator = g_strcmp0(type, "separator") == 0;
        out.push_back(entry);
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    return out;
}

// Holds one GVariant reference and drops it at the end of the scope; copying is deleted so the
// reference is dropped once, and a null reply is accepted and left alone.
class Owned {
public:
    explicit Owned(GVariant* v) : m_v(v) {}
    ~Owned() {
        if (m_v) g_variant_unref(m_v);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    GVariant* get() const { return m_v; }

private:
    GVariant* m_v;
};

TEST(ShellTray, AStatusNotifierItemAsAHostSeesAndUsesIt) {
    DesktopSession session;
    ASSERT_EQ(session.failure(), "");
    // The true asks for a watcher that also has a host, unlike the fallback test's false, which is
    // a watcher without one.
    SniWatcherStub watcher(session.bus_address(), true);
    ASSERT_TRUE(watcher.ready());
    ProbeClient probe(session, {"--no-windows"});
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.call("tray"), "ok");
    // The name the item registers with the watcher is its bus name; the test waits up to 10 s for
    // it.
    const auto item = watcher.wait_registration(10s);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->starts_with("org.kde.StatusNotifierItem-")) << *item;
    const std::string path = "/StatusNotifierItem";

    {
        // These replies sit in their own block so that they are released before the menu calls
        // below.
        Owned title(watcher.property(*item, path, k_item, "Title"));
        ASSERT_TRUE(title.get());
        EXPECT_STREQ(g_variant_get_string(title.get(), nullptr), "Harnwick");
        Owned tooltip(watcher.property(*item, path, k_item, "ToolTip"));
        EXPECT_EQ(tooltip_title(tooltip.get()), "Harnwick");
        Owned pixmap(watcher.property(*item, path, k_item, "IconPixmap"));
        // One pixel is compared with the embedded tray_0 picture, which also checks that the
        // pixmap is served at 32x32.
        EXPECT_EQ(pixmap_centre(pixmap.get()), picture_centre(embedded::tray_0));
        Owned is_menu(watcher.property(*item, path, k_item, "ItemIsMenu"));
        // With ItemIsMenu false, a host sends Activate on a left click instead of opening the menu
        // itself.
        EXPECT_FALSE(g_variant_get_boolean(is_menu.get()));
    }
    Owned menu_path(watcher.property(*item, path, k_item, "Menu"));
    ASSERT_TRUE(menu_path.get());
    // Menu holds an object path on the item's own bus name, where the dbusmenu interface is
    // served.
    const std::string menu = g_variant_get_string(menu_path.get(), nullptr);
    // Each call fetches the layout again, so the wait further down sees a changed label. The
    // arguments are parent 0 (the root), depth -1 (all levels) and an empty list, which asks for
    // all properties.
    const auto layout = [&] {
        Owned reply(watcher.call(*item, menu, k_menu, "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0))));
        return menu_entries(reply.get());
    };
    std::vector<MenuEntry> entries = layout();
    // Four items: the show action, a disabled line of today's total, a separator, and quit.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].label, "Show focus box");
    EXPECT_EQ(entries[1].label, "Today: 0m focused");
    EXPECT_FALSE(entries[1].enabled);
    EXPECT_TRUE(entries[2].separator);
    EXPECT_EQ(entries[3].label, "Quit");

    // A left click, and the menu's "Show focus box".
    Owned activated(watcher.call(*item, path, k_item, "Activate", g_variant_new("(ii)", 10, 10)));
    // The probe reports tray events as lines starting "! tray "; wait_for returns the rest of the
    // next such line.
    EXPECT_EQ(probe.wait_for("! tray "), "click left up");
    // Event takes the item id from the layout, the event name, a data variant and a timestamp,
    // here int32 0 and 0.
    Owned clicked(watcher.call(*item, menu, k_menu, "Event",
                               g_variant_new("(isvu)", entries[0].id, "clicked",
                                             g_variant_new_int32(0), 0u)));
    EXPECT_EQ(probe.wait_for("! menu "), "show");

    // Changes reach the host with their signals.
    ASSERT_EQ(probe.call("tray-icon 4"), "ok");
    // The host is told of the new icon by the NewIcon signal, so the signal is awaited before
    // IconPixmap is read again.
    EXPECT_TRUE(watcher.wait_signal("NewIcon", 5s));
    Owned red(watcher.property(*item, path, k_item, "IconPixmap"));
    EXPECT_EQ(pixmap_centre(red.get()), picture_centre(embedded::tray_4));
    // The middle dot checks that non-ASCII text reaches the host unchanged.
    ASSERT_EQ(probe.call("tray-tooltip Harnwick \u00b7 Blocked"), "ok");
    EXPECT_TRUE(watcher.wait_signal("NewToolTip", 5s));
    Owned blocked(watcher.property(*item, path, k_item, "ToolTip"));
    EXPECT_EQ(tooltip_title(blocked.get()), "Harnwick \u00b7 Blocked");
    ASSERT_EQ(probe.call("menu-text today Today: 1h 30m focused"), "ok");
    // No signal is awaited for the menu; the layout is polled until the label changes, and on
    // failure the last label read is printed.
    EXPECT_TRUE(wait_until([&] { return layout().at(1).label == "Today: 1h 30m focused"; }))
        << layout().at(1).label;

    // Only the first 19 characters, "error tray picture:", are compared, since the rest of the
    // message carries detail.
    EXPECT_EQ(probe.call("tray-bad-icon").substr(0, 19), "error tray picture:");
    EXPECT_EQ(probe.call("menu-text nothing x"), "error no menu item nothing");
    // With a host there is no XEmbed icon besides the item.
    XConnection x(session.display());
    // With a host holding the item, no window of the XEmbed icon's class exists on the display.
    EXPECT_TRUE(windows_of_class(x, "harnwick-tray-main").empty());
}

// A trayer (an XEmbed tray) on the session, taking icons.
std::optional<ChildProcess> start_trayer(const DesktopSession& session, const XConnection& x) {
    // A 64x32 trayer is docked at the top right of the session's display, run with the session's
    // environment.
    auto tray =
        ChildProcess::spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                             "--width", "64", "--height", "32", "--SetDockType", "true"},
                            {.environment = session.environment()});
    // Both failures are recorded with ADD_FAILURE and give nullopt, so callers only need
    // ASSERT_TRUE on the result.
    if (!tray) {
        ADD_FAILURE() << tray.error();
        return std::nullopt;
    }
    // The tray takes icons once it owns the screen's tray selection.
    if (!wait_until([&] { return selection_owner(x, "_NET_SYSTEM_TRAY_S0") != 0; })) {
        ADD_FAILURE() << "trayer took no tray selection";
        return std::nullopt;
    }
    return std::move(*tray);
}

// Whether the XEmbed icon shows in the tray.
bool xembed_icon_shown(const XConnection& x) {
    // The icon counts as shown only when a window of its class is mapped and wider than one pixel;
    // an unmapped or one-pixel window counts as hidden.
    for (const unsigned long window : windows_of_class(x, "harnwick-tray-main")) {
        const auto facts = window_facts(x, window);
        if (facts && facts->mapped && facts->width > 1) return true;
    }
    return false;
}

// Watchers as panels start them at login, beside or after the program. The
// tray keeps its XEmbed icon up until a watcher has taken the item, and then
// the item is the icon.
struct LateWatcherCase {
    // The name is used both for the test's name and by PrintTo.
    const char* name;
    SniWatcherOptions options;
    bool before_the_item;  // else once the XEmbed icon shows
};

// gtest uses this overload to print the case, so failure messages show the name rather than raw
// bytes.
void PrintTo(const LateWatcherCase& c, std::ostream* out) { *out << c.name; }

class ShellTrayLateWatcher : public ::testing::TestWithParam<LateWatcherCase> {};

// The watcher arrives either before the program asks for its tray or after the XEmbed icon is up;
// either way the item must end up with the watcher and the XEmbed icon must go.
TEST_P(ShellTrayLateWatcher, TakesTheItemAndTheXEmbedIconGoesOnlyThen) {
    const LateWatcherCase& c = GetParam();
    DesktopSession session;
    ASSERT_EQ(session.failure(), "");
    XConnection x(session.display());
    // The trayer is up before the program, so the XEmbed icon has somewhere to dock while no
    // watcher has the item.
    const auto tray = start_trayer(session, x);
    ASSERT_TRUE(tray);
    // An optional lets the watcher be built at whichever point the case chooses.
    std::optional<SniWatcherStub> watcher;
    if (c.before_the_item) {
        watcher.emplace(session.bus_address(), c.options);
        ASSERT_TRUE(watcher->ready());
    }
    ProbeClient probe(session, {"--no-windows"});
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.call("tray"), "ok");
    if (!c.before_the_item) {
        // Waiting for the icon first ensures that the program has really fallen back before the
        // watcher arrives.
        ASSERT_TRUE(wait_until([&] { return xembed_icon_shown(x); }));
        watcher.emplace(session.bus_address(), c.options);
        ASSERT_TRUE(watcher->ready());
    }

    const auto item = watcher->wait_registration(10s);
    ASSERT_TRUE(item);
    // With hold_registrations, the stub keeps back its answer to the registration until
    // answer_registrations is called.
    if (c.options.hold_registrations) {
        // Registered, but not yet told so: the item is nowhere yet.
        EXPECT_TRUE(xembed_icon_shown(x));
        watcher->answer_registrations();
    }
    // Only after the registration is answered must the XEmbed icon go.
    EXPECT_TRUE(wait_until([&] { return !xembed_icon_shown(x); }));
    Owned title(watcher->property(*item, "/StatusNotifierItem", k_item, "Title"));
    ASSERT_TRUE(title.get());
    EXPECT_STREQ(g_variant_get_string(title.get(), nullptr), "Harnwick");
}

// The empty prefix and the name generator give test names such as
// ShellTrayLateWatcher/ExportsLateSilently.
INSTANTIATE_TEST_SUITE_P(
    , ShellTrayLateWatcher,
    ::testing::Values(
        // Its name 300 ms before its object, then its host says it is there.
        LateWatcherCase{"ExportsLateThenAnnouncesAHost",
                        {.export_after = 300ms, .announce_host = true, .hold_registrations = true},
                        false},
        // The same gap with nothing said after it.
        LateWatcherCase{"ExportsLateSilently", {.export_after = 300ms}, false},
        // Its name taken the moment the item takes its own.
        LateWatcherCase{"AppearsWithTheItem", {.on_first_item = true}, true}),
    [](const auto& test) { return std::string(test.param.name); });

// A watcher with a host takes the item, goes away, and a new one comes; the XEmbed icon must come
// back in the gap and leave again.
TEST(ShellTray, AWatcherThatLeavesAndComesBackGetsTheItemAgain) {
    DesktopSession session;
    ASSERT_EQ(session.failure(), "");
    XConnection x(session.display());
    const auto tray = start_trayer(session, x);
    ASSERT_TRUE(tray);
    std::optional<SniWatcherStub> watcher;
    watcher.emplace(session.bus_address(), true);
    ASSERT_TRUE(watcher->ready());
    ProbeClient probe(session, {"--no-windows"});
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.call("tray"), "ok");
    const auto first = watcher->wait_registration(10s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(wait_until([&] { return !xembed_icon_shown(x); }));

    // Destroying the stub removes its bus name, as when a panel exits.
    watcher.reset();  // the panel ends
    EXPECT_TRUE(wait_until([&] { return xembed_icon_shown(x); }));
    watcher.emplace(session.bus_address(), true);
    ASSERT_TRUE(watcher->ready());
    // The item registers again under the same bus name it used the first time.
    EXPECT_EQ(watcher->wait_registration(10s), first);
    EXPECT_TRUE(wait_until([&] { return !xembed_icon_shown(x); }));
}

struct FallbackCase {
    const char* name;
    // Whether the session has a D-Bus session bus at all.
    bool bus;
    // Whether a watcher stub runs, always one without a host.
    bool watcher;
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class ShellTrayFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(ShellTrayFallback, TheXEmbedIconShowsTheTrayAndTakesClicks) {
    DesktopSession session({.session_bus = GetParam().bus});
    ASSERT_EQ(session.failure(), "");
    std::optional<SniWatcherStub> watcher;
    if (GetParam().watcher) {
        watcher.emplace(session.bus_address(), false);  // a watcher, but no host
        ASSERT_TRUE(watcher->ready());
    }
    XConnection x(session.display());
    const auto tray = start_trayer(session, x);
    ASSERT_TRUE(tray);
    ProbeClient probe(session, {"--no-windows"});
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.call("tray"), "ok");

    std::vector<unsigned long> icons;
    ASSERT_TRUE(wait_until([&] {
        icons = windows_of_class(x, "harnwick-tray-main");
        return !icons.empty();
    }));
    // Exactly one icon window must exist.
    ASSERT_EQ(icons.size(), 1u);
    // The facts are read afresh on each call, because the tray may move or resize the icon at any
    // time.
    const auto facts = [&] {
        return window_facts(x, windows_of_class(x, "harnwick-tray-main").at(0));
    };
    ASSERT_TRUE(wait_until([&] { return facts() && facts()->mapped && facts()->width > 1; }));

    // The picture on screen follows the tray's: the icon shows the padlock's
    // colour, scaled to the tray's size.
    const auto shows = [&](const Rgba& p) {
        // A vanished window gives empty WindowFacts, and so a zero-sized area in which nothing
        // matches.
        const WindowFacts f = facts().value_or(WindowFacts{});
        int count = 0;
        // A screen pixel matches when each of R, G and B is within 7 of the sample (a difference
        // below 8); alpha is not compared. Twenty matching pixels count as showing.
        for (const auto& c : screen_area(x, f.x, f.y, f.width, f.height))
            if (std::abs(c[0] - p.r) < 8 && std::abs(c[1] - p.g) < 8 && std::abs(c[2] - p.b) < 8)
                ++count;
        return count >= 20;
    };
    // Both colours come from the embedded pictures themselves, sampled at the same spot as before.
    const Rgba grey = picture_centre(embedded::tray_0);
    const Rgba red = picture_centre(embedded::tray_4);
    EXPECT_TRUE(wait_until([&] { return shows(grey); }));
    // The red must be absent before the switch, which proves shows is not true of any colour.
    EXPECT_FALSE(shows(red));
    ASSERT_EQ(probe.call("tray-icon 4"), "ok");
    EXPECT_TRUE(wait_until([&] { return shows(red); }));

    // Where the icon is now that it shows its picture: the tray may have
    // placed it anew after it first appeared.
    const WindowFacts icon = facts().value_or(WindowFacts{});
    // The click point is the icon's centre, 2 px lower: a 32x32 icon at (1000, 0) is clicked at
    // (1016, 18).
    const int cx = icon.x + icon.width / 2;
    const int cy = icon.y + icon.height / 2 + 2;
    xdotool({"mousemove", std::to_string(cx), std::to_string(cy), "click", "1"});
    // One X click is reported as a press and then a release, in that order.
    EXPECT_EQ(probe.wait_for("! tray "), "click left down");
    EXPECT_EQ(probe.wait_for("! tray "), "click left up");

    // The right button opens the menu; its first item is "Show focus box".
    xdotool({"click", "3"});
    std::vector<unsigned long> menus;
    ASSERT_TRUE(wait_until([&] {
        // The menu is found as the one mapped window of the popup-menu type.
        menus = mapped_windows_of_type(x, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
        return !menus.empty();
    }));
    ASSERT_EQ(menus.size(), 1u);
    const WindowFacts menu = window_facts(x, menus[0]).value_or(WindowFacts{});
    std::this_thread::sleep_for(
        300ms);  // a menu ignores a click that comes too soon after it opened
    // The offset (30, 16) from the menu's top-left corner is taken to fall inside its first item.
    xdotool({"mousemove", std::to_string(menu.x + 30), std::to_string(menu.y + 16), "click", "1"});
    EXPECT_EQ(probe.wait_for("! menu "), "show");
}

INSTANTIATE_TEST_SUITE_P(, ShellTrayFallback,
                         ::testing::Values(FallbackCase{"NoSessionBus", false, false},
                                           FallbackCase{"WatcherWithoutHost", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace harnwick::testing
