"""The desktop the end-to-end tests run on, started by the tests themselves.

`run()` is the entry point of a test run: it starts an X server (Xvfb, or
Xorg with the dummy driver for two monitors, which Xvfb cannot show GDK),
then runs the scenarios inside `dbus-run-session`, so that the session bus
and the accessibility bus it starts know the display from their first moment.
Inside, `Desktop` starts openbox and, on demand, a tray host, and offers what
a test does with the desktop's own tools: xdotool, xprop, screenshots, real
xterm windows.
"""

import html
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest


def _patience():
    """HARNWICK_TEST_PATIENCE, the factor by which every deadline of the tests
    is stretched (the C++ kits read the same): a number of at least 1, 1 when
    unset or unreadable. A sanitizer build or a busy machine raises it."""
    try:
        value = float(os.environ.get("HARNWICK_TEST_PATIENCE", "1"))
    except ValueError:
        return 1.0
    return value if value >= 1.0 and value != float("inf") else 1.0


# Every wait is for a condition; the deadlines below say how long it may take
# on a quiet machine before the test gives up, and are stretched by this.
PATIENCE = _patience()


def patient(seconds):
    """A deadline of `seconds` on a quiet machine, stretched by the patience."""
    return seconds * PATIENCE


SKIP = 77  # CTest's SKIP_RETURN_CODE for a desktop this machine cannot make

# The desktop's one description, which the desktop test kit and scripts/run
# read too: its programs, their arguments, and what says each is ready.
_SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
with open(os.path.join(_SUPPORT, "desktop.json"), encoding="utf-8") as _file:
    DESCRIPTION = json.load(_file)

MONITOR_WIDTH = DESCRIPTION["monitor"]["width"]
MONITOR_HEIGHT = DESCRIPTION["monitor"]["height"]

XORG_CONFIG = os.path.join(_SUPPORT, DESCRIPTION["x_server"]["two_monitors_config"])


def arguments(argv, **values):
    """A program's arguments from the description, with each "{name}"
    replaced by its value."""
    out = []
    for arg in argv:
        for name, value in values.items():
            arg = arg.replace("{" + name + "}", str(value))
        out.append(arg)
    return out


class Timeout(AssertionError):
    pass


def wait_for(what, predicate, timeout=10.0, interval=0.05):
    """The first true value of `predicate`, polled until `timeout` seconds
    (stretched by the patience) have passed. Errors inside count as not yet: nodes of the
    accessibility tree go stale while a page changes."""
    deadline = time.monotonic() + patient(timeout)
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
            last_error = None
        except Exception as error:  # noqa: BLE001 - reported if it lasts
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Timeout(f"{what}: not within {patient(timeout):.0f} s{detail}")
        time.sleep(interval)


def run_tool(argv, env=None, check=True, timeout=30):
    done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=patient(timeout))
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


# --- the run: X server outside, scenarios inside the session bus ---

# What every scenario uses; the X server comes on top (Xvfb, or Xorg for two
# monitors).
NEEDED_TOOLS = ("dbus-run-session", "openbox", "xcompmgr", "xsetroot", "trayer", "gtk-sni-tray-standalone", "xdotool",
                "xprop", "xwininfo", "import", "convert", "identify", "xterm", "sqlite3")


def _private_network_possible():
    """Whether this process may give the run a network namespace (root, and
    a container that allows it)."""
    if os.geteuid() != 0 or os.environ.get("HARNWICK_E2E_NET") or not (shutil.which("unshare") and shutil.which("ip")):
        return False
    probe = subprocess.run(["unshare", "--net", "--", "ip", "link", "set", "lo", "up"], capture_output=True)
    return probe.returncode == 0


def _start_x(root, monitors):
    log = open(os.path.join(root, "x.log"), "w")
    read_end, write_end = os.pipe()
    server = DESCRIPTION["x_server"]
    if monitors == 2:
        config = os.path.join(root, "xorg.conf")
        shutil.copyfile(XORG_CONFIG, config)
        argv = arguments(server["two_monitors"], fd=write_end, config=config, log=os.path.join(root, "xorg.log"))
    else:
        argv = arguments(server["one_monitor"], fd=write_end, width=MONITOR_WIDTH, height=MONITOR_HEIGHT)
    server = subprocess.Popen(argv, stdout=log, stderr=log, pass_fds=(write_end,), start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + patient(20)
    while not number.endswith(b"\n") and time.monotonic() < deadline and server.poll() is None:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        raise RuntimeError(f"{argv[0]} did not start; see {log.name}")
    return server, ":" + number.decode().strip()


def run(monitors, modules, argv, inside=None):
    """Runs the scenarios of `modules` (or, given, the function `inside`) on a
    desktop of their own; returns the process's exit status. Outside the
    session it starts the X server and runs `argv` again inside
    `dbus-run-session`; inside it runs the tests."""
    if os.environ.get("HARNWICK_E2E_ROOT"):
        try:
            if inside is not None:
                return inside(Desktop.shared())
            loader = unittest.defaultTestLoader
            suite = unittest.TestSuite(loader.loadTestsFromName(name) for name in modules)
            outcome = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
            return 0 if outcome.wasSuccessful() else 1
        finally:
            Desktop.close_shared()
    if monitors == 2 and os.geteuid() != 0:
        print("e2e: two monitors need Xorg's dummy driver, which needs root; skipped")
        return SKIP
    missing = [tool for tool in NEEDED_TOOLS + (("Xorg",) if monitors == 2 else ("Xvfb",))
               if shutil.which(tool) is None]
    import importlib.util
    missing += [module for module in ("pyatspi", "gi") if importlib.util.find_spec(module) is None]
    if missing:
        print(f"e2e: missing {', '.join(missing)} (scripts/setup installs them); skipped")
        return SKIP
    if _private_network_possible():
        # A loopback of its own: the bridge's ports are then free whatever
        # else runs on the machine (other test runs, the user's own Harnwick),
        # and the program reaches nothing beyond this machine.
        env = dict(os.environ, HARNWICK_E2E_NET="private")
        return subprocess.call(["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
                                sys.executable, *argv], env=env)
    parent = os.environ.get("HARNWICK_TEST_TMP") or tempfile.gettempdir()
    os.makedirs(parent, exist_ok=True)
    root = tempfile.mkdtemp(prefix="e2e-", dir=parent)
    # Sockets live in the runtime folder: it stays short, as /run/user/N is.
    runtime = tempfile.mkdtemp(prefix="hwe2e-", dir="/tmp")
    server, display = _start_x(root, monitors)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS",
                        "GTK_MODULES", "SESSION_MANAGER")}
    env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, HARNWICK_E2E_ROOT=root,
               HARNWICK_E2E_MONITORS=str(monitors), GDK_BACKEND="x11")
    for variable, name in DESCRIPTION["folders"].items():
        env[variable] = os.path.join(root, name)
        os.makedirs(env[variable], exist_ok=True)
    network = "a loopback of its own" if os.environ.get("HARNWICK_E2E_NET") else "the machine's network"
    print(f"e2e: desktop {display} ({monitors} monitor(s)), {network}; files in {root}", flush=True)
    status = 1
    started = time.monotonic()
    try:
        status = subprocess.call([*DESCRIPTION["session_bus_around_a_program"], sys.executable, *argv], env=env)
    finally:
        server.terminate()
        try:
            server.wait(patient(10))
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(runtime, ignore_errors=True)
        print(f"e2e: {time.monotonic() - started:.1f} s", flush=True)
        if status == 0 and not os.environ.get("HARNWICK_KEEP_DESKTOP"):
            shutil.rmtree(root, ignore_errors=True)
        else:
            print(f"e2e: screenshots and logs kept in {root}")
    return status


# --- inside the session ---

class Desktop:
    """The running session's desktop: one per test process."""

    _shared = None

    @classmethod
    def shared(cls):
        if cls._shared is None:
            cls._shared = Desktop()
        return cls._shared

    @classmethod
    def close_shared(cls):
        if cls._shared is not None:
            cls._shared.close()
            cls._shared = None

    def __init__(self):
        self.root = os.environ["HARNWICK_E2E_ROOT"]
        self.display = os.environ["DISPLAY"]
        self.monitor_count = int(os.environ.get("HARNWICK_E2E_MONITORS", "1"))
        self._children = []
        self._tray = None
        self.shots = os.path.join(self.root, "screenshots")
        os.makedirs(self.shots, exist_ok=True)
        manager = DESCRIPTION["window_manager"]
        self.window_manager = self.start(manager["argv"], manager["argv"][0])
        mark = manager["ready_when_the_root_window_has"]
        wait_for(manager["argv"][0], lambda: f"{mark}(WINDOW)" in run_tool(["xprop", "-root", mark], check=False), 20)
        # A plain background, so that what a screenshot shows is the program's,
        # and a compositing manager, as desktops have: without one the
        # transparent parts of the program's windows show black.
        run_tool(DESCRIPTION["background"])
        self.compositor = self.start(DESCRIPTION["compositor"], DESCRIPTION["compositor"][0])

    def start(self, argv, name, env=None):
        log = open(os.path.join(self.root, f"{name}.log"), "a")
        child = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self._children.append(child)
        return child

    def stop(self, child):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(patient(10))
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()

    # The tray: an XEmbed host (trayer) shows the icon where a screenshot
    # sees it; the StatusNotifier stand-in (sni_host.py) lets a test read the
    # item's picture and tooltip over the bus.
    def start_trayer(self):
        if self._tray is None:
            tray = DESCRIPTION["tray"]
            name = tray["argv"][0]
            self._tray = self.start(tray["argv"], name)
            wait_for(f"{name}'s window", lambda: self.windows_by_class(tray["ready_when_a_window_has_the_class"]), 20)
        return self._tray

    def start_sni_host(self):
        from e2e_tray import SniHost
        if self._tray is None:
            self._tray = SniHost(self)
        return self._tray

    # --- windows ---

    def xdotool(self, *args, check=True):
        return run_tool(["xdotool", *[str(a) for a in args]], check=check)

    def windows_by_class(self, name):
        return [int(w) for w in self.xdotool("search", "--classname", name, check=False).split()]

    def windows_of(self, pid, visible_only=True):
        args = ["search", "--all", "--pid", pid]
        if visible_only:
            args.insert(2, "--onlyvisible")
        return [int(w) for w in self.xdotool(*args, check=False).split()]

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        out = run_tool(["xwininfo", "-id", str(window)])
        values = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":", 1)[1])
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])

    def title(self, window):
        return self.xdotool("getwindowname", window).strip()

    def property(self, window, name):
        return run_tool(["xprop", "-id", str(window), name], check=False).strip()

    def is_mapped(self, window):
        return "Map State: IsViewable" in run_tool(["xwininfo", "-id", str(window)], check=False)

    def wm_state(self, window):
        """"Normal", "Iconic", "Withdrawn", or None for a window that is gone."""
        out = run_tool(["xprop", "-id", str(window), "WM_STATE"], check=False)
        for line in out.splitlines():
            if "window state:" in line:
                return line.split(":", 1)[1].strip()
        return None

    def window_exists(self, window):
        return subprocess.run(["xwininfo", "-id", str(window)], capture_output=True).returncode == 0

    def active_window(self):
        out = self.xdotool("getactivewindow", check=False).strip()
        return int(out) if out else None

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window)

    def screenshot(self, name, window=None):
        """The screen, or the part of it a window covers, as the user sees
        it (a window's own picture would show its transparent parts black)."""
        path = os.path.join(self.shots, f"{name}.png")
        crop = []
        if window:
            x, y, width, height = self.geometry(window)
            crop = ["-crop", f"{width}x{height}+{x}+{y}", "+repage"]
        run_tool(["import", "-window", "root", *crop, path])
        return path

    def pixel(self, x, y):
        """The colour on the screen at (x, y): (red, green, blue)."""
        out = run_tool(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8", "txt:-"])
        # "0,0: (47,111,138)  #2F6F8A  srgb(47,111,138)"
        hex_colour = out.splitlines()[-1].split("#", 1)[1][:6]
        return tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4))

    def shown_windows_of(self, pid):
        """The windows of a process on the screen, or else those minimized: a
        window that the program minimizes as soon as it is shown counts."""
        return self.windows_of(pid) or [w for w in self.windows_of(pid, visible_only=False)
                                        if self.wm_state(w) == "Iconic"]

    def start_xterm(self, title, executable=None, wait=True):
        """A real xterm titled `title`; `executable` runs it under another
        file name (a copy), for rules that go by the program's name. Without
        `wait` it comes back at once, its window not yet known (None), for a
        window the program may close as soon as it is shown."""
        program = "xterm"
        if executable:
            folder = os.path.join(self.root, "programs")
            os.makedirs(folder, exist_ok=True)
            program = os.path.join(folder, executable)
            if not os.path.exists(program):
                shutil.copy2(shutil.which("xterm"), program)
        child = self.start([program, "-T", title, "-n", title, "-geometry", "100x30+200+200", "-e", "sleep", "3600"],
                           f"xterm-{os.path.basename(program)}")
        if not wait:
            return XtermWindow(self, child, None)
        window = wait_for(f"the xterm {title!r}", lambda: self.shown_windows_of(child.pid), 20)[0]
        return XtermWindow(self, child, window)

    def start_chromium(self, page_title):
        """Debian's own Chromium (the `chromium` package, as a user starts it)
        with a profile of its own, showing a page titled `page_title`: a
        browser window as the program meets it on users' desktops. As root it
        runs only unsandboxed."""
        folder = tempfile.mkdtemp(prefix="chromium-", dir=self.root)
        page = os.path.join(folder, "page.html")
        with open(page, "w", encoding="utf-8") as file:
            file.write(f"<!doctype html><title>{html.escape(page_title)}</title><p>{html.escape(page_title)}</p>")
        log = open(os.path.join(folder, "chromium.log"), "w")
        # A session of its own, so that closing it ends its helper processes too.
        child = subprocess.Popen(["chromium", "--no-sandbox", f"--user-data-dir={folder}/profile", "--no-first-run",
                                  "--no-default-browser-check", "--password-store=basic", "--disable-gpu",
                                  "--window-position=200,200", "--window-size=900,600", f"file://{page}"],
                                 stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        self._children.append(child)
        title = f"{page_title} - Chromium"
        window = wait_for(f"Chromium showing {title!r}",
                          lambda: [w for w in self.windows_of(child.pid) if self.title(w) == title], 60)[0]
        return XtermWindow(self, child, window, group=True)

    def close(self):
        if self._tray is not None and hasattr(self._tray, "close"):
            self._tray.close()
        for child in reversed(self._children):
            self.stop(child)


class XtermWindow:
    """A window of another program a scenario started (an xterm, a browser);
    `group`: the program runs in a session of its own, ended as a whole."""

    def __init__(self, desktop, process, window, group=False):
        self.desktop = desktop
        self.process = process
        self.window = window
        self.group = group

    def bring_to_front(self):
        self.desktop.xdotool("windowmap", "--sync", self.window)
        self.desktop.activate(self.window)

    def close(self):
        if self.group:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
