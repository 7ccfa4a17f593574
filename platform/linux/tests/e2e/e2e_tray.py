"""The tray as a test sees it: a StatusNotifier host stand-in (sni_host.py)
and the program's item read over the session bus, its picture compared with
the program's own tray pictures decoded by ImageMagick."""

import os
import subprocess
import sys

from e2e_desktop import patient, run_tool, wait_for

ICONS = os.path.join(os.environ.get("HARNWICK_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../../../..")),
                     "app", "resources", "icons")


class SniHost:
    def __init__(self, desktop):
        self.lines = []
        self.process = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "sni_host.py")],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.expect("the tray host", lambda line: line == "ready")

    def expect(self, what, predicate, timeout=20):
        """The first line of the host's for which `predicate` holds (waits
        for it)."""
        import select

        def read():
            found = next((line for line in self.lines if predicate(line)), None)
            if found:
                return found
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if ready:
                line = self.process.stdout.readline().strip()
                if line:
                    self.lines.append(line)
            return None

        return wait_for(what, read, timeout)

    def item_of(self, pid):
        """The bus name of the item that process `pid` registered."""
        line = self.expect(f"a tray item of process {pid}",
                           lambda line: line.startswith("item ") and f"-{pid}-" in line, 30)
        return line.split(" ", 1)[1]

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(patient(10))
            except subprocess.TimeoutExpired:
                self.process.kill()


def item_tooltip(bus_name):
    """The tooltip's title text."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync(bus_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "ToolTip")), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
    icon_name, pixmaps, title, text = reply.unpack()[0]
    return title


def item_pixmap(bus_name):
    """(width, height, ARGB bytes) of the item's first picture."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync(bus_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "IconPixmap")), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
    pixmaps = reply.unpack()[0]
    width, height, data = pixmaps[0]
    return width, height, bytes(data)


def tray_picture(index):
    """The program's tray picture `index` (0 idle ... 4 blocked) as
    (width, height, ARGB bytes)."""
    path = os.path.join(ICONS, f"tray-{index}.png")
    size = run_tool(["identify", "-format", "%w %h", path]).split()
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    argb = bytearray()
    for i in range(0, len(rgba), 4):
        r, g, b, a = rgba[i:i + 4]
        argb += bytes((a, r, g, b))
    return int(size[0]), int(size[1]), bytes(argb)


def which_picture(pixmap):
    """The index of the tray picture the pixmap shows, or None."""
    for index in range(5):
        if tray_picture(index) == pixmap:
            return index
    return None


WATCHER = "org.kde.StatusNotifierWatcher"


def _bus():
    from gi.repository import Gio
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def has_owner(name):
    from gi.repository import Gio, GLib
    reply = _bus().call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def item_name(pid):
    """The bus name of the tray item of process `pid`."""
    return f"org.kde.StatusNotifierItem-{pid}-1"


def xembed_icons(desktop):
    """The program's XEmbed tray icons that a system tray shows."""
    return [w for w in desktop.windows_by_class("harnwick-tray-main") if desktop.is_mapped(w)]


class StandaloneTray:
    """gtk-sni-tray-standalone, a real StatusNotifier host that starts its
    own watcher, as a bar along the bottom of the screen: the icons that
    register with it show there as the user would see them."""

    COMMAND = "gtk-sni-tray-standalone"
    BACKGROUND = (0x20, 0x20, 0x20)

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = None
        self.starts = 0
        # Its own host sometimes calls its own watcher before the watcher has
        # exported its object and ends there ("Pattern match failure"):
        # started again, as a session restarts its panel.
        for _ in range(3):
            self.process = desktop.start([self.COMMAND, "--watcher", "--bottom", "--size", "32",
                                          "--color", "#%02x%02x%02x" % self.BACKGROUND], "gtk-sni-tray")
            self.starts += 1
            up = wait_for(f"{self.COMMAND} with its host, or its end",
                          lambda: self.process.poll() is not None or self._host_registered(), 30)
            if up is True and self.process.poll() is None:
                return
        raise AssertionError(f"{self.COMMAND} did not stay up")

    def _host_registered(self):
        from gi.repository import Gio, GLib
        try:
            reply = _bus().call_sync(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                                     GLib.Variant("(ss)", (WATCHER, "IsStatusNotifierHostRegistered")), None,
                                     Gio.DBusCallFlags.NONE, 1000, None)
        except GLib.Error:
            return False
        return reply.unpack()[0]

    def items(self):
        """The items its watcher has taken (bus names)."""
        from gi.repository import Gio, GLib
        try:
            reply = _bus().call_sync(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                                     GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")), None,
                                     Gio.DBusCallFlags.NONE, 1000, None)
        except GLib.Error:
            return []
        return list(reply.unpack()[0])

    def bar(self):
        """(x, y, width, height) of its bar on the screen."""
        windows = self.desktop.windows_of(self.process.pid)
        return self.desktop.geometry(windows[0]) if windows else None

    def icon_at(self, colour, tolerance=8, least=20):
        """(left, top, right, bottom) on the screen of what the bar shows in
        `colour` (red, green, blue), or None when it shows fewer than
        `least` pixels of it."""
        bar = self.bar()
        if bar is None:
            return None
        x, y, width, height = bar
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                              "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        found = [(i % width, i // width) for i in range(width * height)
                 if all(abs(raw[3 * i + c] - colour[c]) <= tolerance for c in range(3))]
        if len(found) < least:
            return None
        xs = [p[0] for p in found]
        ys = [p[1] for p in found]
        return (x + min(xs), y + min(ys), x + max(xs), y + max(ys))

    def close(self):
        self.desktop.stop(self.process)


def picture_colour(index):
    """The flat colour (red, green, blue) of tray picture `index`, read on
    the padlock's body beside the keyhole."""
    width, height, argb = tray_picture(index)
    at = ((height * 3 // 4) * width + width // 2) * 4
    return tuple(argb[at + 1:at + 4])
