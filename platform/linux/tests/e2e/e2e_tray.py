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
