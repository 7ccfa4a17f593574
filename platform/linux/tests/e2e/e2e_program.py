"""The real program as the end-to-end tests meet it: started from its built
executable with a home of its own, read through the accessibility tree
(WebKitGTK puts the pages' buttons, fields and texts there), its database
read with the `sqlite3` command.
"""

import json
import os
import signal
import subprocess
import time

from e2e_desktop import Timeout, patient, run_tool, wait_for

PROGRAM = os.environ.get("HARNWICK_PROGRAM", "harnwick")
IDENTIFIER = "com.harnwick.app"
POLL_SECS = 3

# How long the program may take to show its pages on a loaded machine.
START_SECS = 60

_atspi = None


def atspi():
    """pyatspi, imported on first use: it finds the accessibility bus
    through the session bus, which must be this desktop's."""
    global _atspi
    if _atspi is None:
        import pyatspi
        from gi.repository import Atspi
        # libatspi gives up on a call after 0.8 s (15 s while an application
        # starts), and a loaded machine can take longer to answer a press:
        # the call then fails although the press may still happen.
        Atspi.set_timeout(int(patient(10) * 1000), int(patient(START_SECS) * 1000))
        _atspi = pyatspi
    return _atspi


class Profile:
    """One user's home: the program's data, settings, cache and autostart
    entry live here. A new profile is a first start."""

    def __init__(self, root, name):
        self.root = os.path.join(root, "profiles", name)
        self.folders = {key: os.path.join(self.root, key) for key in ("home", "config", "data", "cache")}
        for folder in self.folders.values():
            os.makedirs(folder, exist_ok=True)

    def env(self):
        env = dict(os.environ)
        env.update(HOME=self.folders["home"], XDG_CONFIG_HOME=self.folders["config"],
                   XDG_DATA_HOME=self.folders["data"], XDG_CACHE_HOME=self.folders["cache"])
        for name in ("NO_AT_BRIDGE", "GTK_MODULES"):
            env.pop(name, None)
        return env

    @property
    def data_folder(self):
        return os.path.join(self.folders["data"], IDENTIFIER)

    @property
    def database(self):
        return os.path.join(self.data_folder, "harnwick.db")

    @property
    def autostart_entry(self):
        return os.path.join(self.folders["config"], "autostart", "harnwick.desktop")

    def sql(self, query):
        """The rows of `query` on the real database file, as dictionaries."""
        out = run_tool(["sqlite3", "-json", "-cmd", f".timeout {int(patient(5) * 1000)}", self.database, query])
        return json.loads(out) if out.strip() else []

    def settings(self):
        rows = self.sql("SELECT value FROM settings WHERE key = 'settings'")
        return json.loads(rows[0]["value"]) if rows else None


class Program:
    """One run of the harnwick executable."""

    def __init__(self, desktop, profile, args=(), name="harnwick", env=None):
        self.desktop = desktop
        self.profile = profile
        self.log_path = os.path.join(profile.root, f"{name}-{int(time.time() * 1000)}.log")
        self._log = open(self.log_path, "w")
        self.process = subprocess.Popen([PROGRAM, *args], env={**profile.env(), **(env or {})}, stdout=self._log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.pid = self.process.pid

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(patient(timeout))
        except subprocess.TimeoutExpired:
            raise Timeout(f"the program did not exit within {patient(timeout):.0f} s") from None

    def kill(self):
        """As `kill -9` does: no chance to write anything more."""
        if self.running():
            os.kill(self.pid, signal.SIGKILL)
        self.process.wait()
        self._log.close()

    # --- its windows, through the accessibility tree ---

    def application(self):
        for app in atspi().Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def pages(self):
        """The web documents of the program's shown windows, each with its
        frame: (frame, document)."""
        app = self.application()
        found = []
        if app is None:
            return found
        for frame in app:
            if frame is None:
                continue
            document = find_node(frame, lambda n: n.getRole() == atspi().ROLE_DOCUMENT_WEB)
            if document is not None:
                found.append((frame, document))
        return found

    def page(self, title, timeout=START_SECS):
        """The shown page whose document is titled `title` ("Harnwick" is
        the main page, "Still on task?" the banner, "Blocked during focus"
        the overlay)."""
        return Page(self, title, timeout)

    def main_page(self, timeout=START_SECS):
        return self.page("Harnwick", timeout)

    def x_windows(self, title=None, size=None):
        """The program's shown X windows, optionally by title or size."""
        windows = []
        for window in self.desktop.windows_of(self.pid):
            if title is not None and self.desktop.title(window) != title:
                continue
            if size is not None and self.desktop.geometry(window)[2:] != size:
                continue
            windows.append(window)
        return windows

    def main_window(self, visible_only=True):
        """The main window's X id (the only window titled "Harnwick" that is
        440 pixels wide), or None."""
        for window in self.desktop.windows_of(self.pid, visible_only=visible_only):
            try:
                if self.desktop.title(window) == "Harnwick" and self.desktop.geometry(window)[2] == 440:
                    return window
            except AssertionError:
                continue  # gone meanwhile
        return None


def children(node):
    return [c for c in node if c is not None]


def find_node(node, predicate, limit=4000):
    """The first node under `node` (breadth first) for which `predicate`
    holds, or None."""
    queue = [node]
    seen = 0
    while queue and seen < limit:
        current = queue.pop(0)
        seen += 1
        try:
            if current is not node and predicate(current):
                return current
            queue.extend(children(current))
        except Exception:  # noqa: BLE001 - a node that went away meanwhile
            continue
    return None


def dom_id(node):
    for attribute in node.getAttributes():
        if attribute.startswith("id:"):
            return attribute[3:]
    return None


def is_showing(node):
    return node.getState().contains(atspi().STATE_SHOWING)


class Page:
    """One shown page of the program. Nodes are looked up again for every
    use: a page's view change leaves the old ones defunct."""

    def __init__(self, program, title, timeout):
        self.program = program
        self.title = title
        self.frame, self.document = wait_for(
            f"the page {title!r}",
            lambda: next(((f, d) for f, d in program.pages() if d.name == title), None), timeout)

    def refresh(self):
        self.frame, self.document = wait_for(
            f"the page {self.title!r}",
            lambda: next(((f, d) for f, d in self.program.pages() if d.name == self.title), None), 20)

    def node(self, element_id):
        return find_node(self.document, lambda n: dom_id(n) == element_id)

    def wait(self, element_id, timeout=20, showing=False):
        """The node of the DOM element `element_id`, once it is in the tree
        (and, with `showing`, on screen)."""
        return wait_for(f"#{element_id} on {self.title!r}",
                        lambda: (lambda n: n if n is not None and (not showing or is_showing(n)) else None)(
                            self.node(element_id)), timeout)

    def wait_gone(self, element_id, timeout=20):
        wait_for(f"#{element_id} gone from {self.title!r}",
                 lambda: (lambda n: n is None or not is_showing(n))(self.node(element_id)), timeout)

    def text(self, element_id, timeout=20):
        node = self.wait(element_id, timeout)
        return text_of(node)

    def wait_text(self, element_id, predicate, what, timeout=20):
        """The text of `element_id` once `predicate` holds for it."""
        return wait_for(f"#{element_id} {what}",
                        lambda: (lambda t: t if predicate(t) else None)(text_of(self.wait(element_id, timeout))),
                        timeout)

    def press(self, element_id, timeout=20):
        """Presses a button (or checks a box) as assistive technology does."""
        node = self.wait(element_id, timeout)
        wait_for(f"#{element_id} enabled", lambda: node.getState().contains(atspi().STATE_ENABLED), timeout)
        node.queryAction().doAction(0)

    def is_checked(self, element_id):
        return self.wait(element_id).getState().contains(atspi().STATE_CHECKED)

    def type_into(self, element_id, text, clear=True):
        """Types `text` into a field with the keyboard, as a user does."""
        desktop = self.program.desktop
        window = self.x_window()
        desktop.activate(window)
        node = self.wait(element_id)
        node.queryComponent().grabFocus()
        wait_for(f"#{element_id} focused",
                 lambda: self.node(element_id).getState().contains(atspi().STATE_FOCUSED), 10)
        if clear:
            desktop.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        desktop.xdotool("type", "--delay", "15", text)
        wait_for(f"#{element_id} holding {text!r}", lambda: text in field_text(self.node(element_id)), 10)

    def x_window(self):
        """The X window of this page's frame: the program's shown window at
        the frame's place and of its size (which settles a moment after a
        page changes its size)."""
        def match():
            x, y, w, h = extents(self.frame)
            for window in self.program.desktop.windows_of(self.program.pid):
                gx, gy, gw, gh = self.program.desktop.geometry(window)
                if (gw, gh) == (w, h) and abs(gx - x) <= 2 and abs(gy - y) <= 2:
                    return window
            return None

        return wait_for(f"the X window of the page {self.title!r}", match, 10)

    def tree(self):
        """The page's tree as text, for a failing test's message."""
        lines = []

        def walk(node, depth):
            try:
                name = node.name
                lines.append("  " * depth + f"{node.getRoleName()} {name!r} #{dom_id(node) or ''}")
                for child in children(node):
                    walk(child, depth + 1)
            except Exception:  # noqa: BLE001
                pass

        walk(self.document, 0)
        return "\n".join(lines)


def text_of(node):
    """What a node says: its own text, else its name."""
    try:
        text = node.queryText().getText(0, -1)
        if text:
            return text.replace("\ufffc", "").strip()
    except NotImplementedError:
        pass
    return (node.name or "").strip()


def field_text(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def extents(node):
    box = node.queryComponent().getExtents(atspi().DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


# --- the browser bridge, as an extension meets it ---

BRIDGE_PORTS = (47615, 47616, 47617)


def bridge_port_of(program):
    """The loopback port the program's bridge listens on, found by the
    listening sockets the process holds; None before it listens."""
    inodes = set()
    fd_folder = f"/proc/{program.pid}/fd"
    try:
        for fd in os.listdir(fd_folder):
            try:
                target = os.readlink(os.path.join(fd_folder, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        return None
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            address, port = local.split(":")
            if state == "0A" and inode in inodes and address == "0100007F" and int(port, 16) in BRIDGE_PORTS:
                return int(port, 16)
    return None


def bridge_request(port, method, path, body=None, origin=None):
    """(status, JSON reply) of one request to the bridge."""
    import http.client
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=patient(10))
    headers = {"Content-Type": "application/json"}
    if origin:
        headers["Origin"] = origin
    connection.request(method, path, body=None if body is None else json.dumps(body), headers=headers)
    response = connection.getresponse()
    payload = response.read()
    connection.close()
    return response.status, json.loads(payload) if payload else None
