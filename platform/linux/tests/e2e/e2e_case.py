"""What the scenarios share: a test case with a fresh user, the program
started as that user, and the walks a user makes through the pages
(onboarding, the first-run guide, starting and ending a session, settings)."""

import unittest

from e2e_desktop import Desktop, wait_for  # noqa: F401 - the scenarios wait through here
from e2e_program import Profile, Program, bridge_port_of


# --- walks through the pages, as a user makes them ---


def walk_onboarding(main, blocked=("social",), autostart=False, started=False):
    """The five onboarding steps (from the second with `started`); returns
    the pairing code it showed."""
    if not started:
        main.press("onboarding-start")
    main.wait("onboarding-step-2")
    for chip in ("social", "entertainment", "games", "news", "shopping"):
        want = chip in blocked
        if main.is_checked(f"category-{chip}") != want:
            main.press(f"category-{chip}")
            wait_for(f"{chip} {'checked' if want else 'unchecked'}",
                     lambda c=chip: main.is_checked(f"category-{c}") == want, 10)
    main.press("onboarding-next-2")
    main.wait("onboarding-step-3")
    main.press("onboarding-autostart" if autostart else "onboarding-no-autostart")
    main.wait("onboarding-step-4")
    code = main.wait_text("onboarding-code", lambda t: len(t) == 32, "showing the pairing code")
    main.press("onboarding-skip")
    main.wait("onboarding-step-5")
    main.press("onboarding-finish")
    main.wait("view-setup")
    return code


def start_session(main, task, length="25"):
    main.wait("view-setup")
    main.type_into("task-field", task)
    main.press(f"length-{length}")
    main.press("start-focus")
    main.wait("view-session")
    wait_for("the session's task on the page", lambda: main.text("session-task") == task, 20)


def walk_guide(program):
    """The first-run guide's two banners, as the first session shows them."""
    banner = program.page("Still on task?", 20)
    banner.wait_text("banner", lambda t: "This is a nudge" in t, "showing the guide's nudge")
    banner.press("primary")
    banner.wait_text("banner", lambda t: "This is a break" in t, "showing the guide's break")
    banner.press("primary")
    wait_for("the guide's banner gone", lambda: not program.x_windows(title="Harnwick: still on task?"), 20)


def end_session(main):
    """Ends a running session early: the stop phrase typed as asked."""
    main.press("session-end")
    main.wait("view-confirm")
    sentence = main.text("confirm-sentence")
    main.type_into("confirm-field", sentence)
    main.press("confirm-button")
    main.wait("view-wrap")
    main.press("wrap-number")
    main.wait("view-setup")


def onboarded(program, blocked=("social",)):
    """A user past onboarding and the guide, with no session running."""
    main = program.main_page()
    walk_onboarding(main, blocked)
    start_session(main, "Learn the ropes")
    walk_guide(program)
    end_session(main)
    return main


def open_settings(main):
    main.press("setup-settings")
    main.wait("view-settings")


class ProgramTest(unittest.TestCase):
    """One scenario: a user of their own, and every program, xterm and
    window they started gone at the end. `tray` picks the tray host the
    scenario runs with: "trayer" (XEmbed, seen in screenshots) or "sni" (the
    StatusNotifier stand-in, read over the bus)."""

    tray = "trayer"

    def setUp(self):
        self.desktop = Desktop.shared()
        if self.tray == "sni":
            self.tray_host = self.desktop.start_sni_host()
        else:
            self.tray_host = self.desktop.start_trayer()
        self.name = self.id().rsplit(".", 2)[-2] + "." + self._testMethodName
        self.profile = Profile(self.desktop.root, self.name)
        self.programs = []
        self.other_windows = []
        self.addCleanup(self._clean_up)

    def _clean_up(self):
        try:
            self.desktop.screenshot(f"{self.name}-last")
        except Exception:  # noqa: BLE001 - the picture is only for a reader
            pass
        for program in self.programs:
            program.kill()
        for window in self.other_windows:
            window.close()

    def start(self, *args, profile=None):
        program = Program(self.desktop, profile or self.profile, args)
        self.programs.append(program)
        return program

    def xterm(self, title, executable=None, wait=True):
        window = self.desktop.start_xterm(title, executable, wait)
        self.other_windows.append(window)
        return window

    def chromium(self, page_title):
        window = self.desktop.start_chromium(page_title)
        self.other_windows.append(window)
        return window

    def bridge_port(self, program):
        """The port the program's bridge listens on; the scenario is skipped
        when other programs hold all three."""
        port = wait_for("the bridge listening, or its ports busy",
                        lambda: bridge_port_of(program) or "ports are busy" in program.log(), 20)
        if port is True:
            self.skipTest("other programs hold all three bridge ports" + self.log_of(program))
        return port

    def shot(self, name, window=None):
        return self.desktop.screenshot(f"{self.name}-{name}", window)

    def log_of(self, program):
        return f"\n--- program log ---\n{program.log()}"

    # The walks through the pages, as the scenarios call them.
    walk_onboarding = staticmethod(walk_onboarding)
    start_session = staticmethod(start_session)
    walk_guide = staticmethod(walk_guide)
    end_session = staticmethod(end_session)
    onboarded = staticmethod(onboarded)
    open_settings = staticmethod(open_settings)
