"""A blocked app (the user's own entry for xterm) is minimized within a poll
round while a session runs; with "Close it" chosen, it is closed."""

from e2e_case import ProgramTest, wait_for
from e2e_program import POLL_SECS

ROUND = 2 * POLL_SECS + 10  # within a poll round, on a loaded machine


class BlockedApp(ProgramTest):
    def test_a_blocked_app_is_minimized_then_closed(self):
        program = self.start()
        main = self.onboarded(program, blocked=("social",))
        self.open_settings(main)
        main.type_into("settings-custom", "xterm.exe")
        main.press("settings-save")
        wait_for("the entry saved", lambda: self.profile.settings()["blocks"]["custom"] == ["xterm.exe"], 20)
        main.press("settings-done")
        self.start_session(main, "Plan the release")

        notes = self.xterm("notes")
        notes.bring_to_front()
        # The page says "Blocked during focus" only until the next round sees
        # another window in front: watch for both at once.
        seen = set()

        def blocked_and_minimized():
            if "status" not in seen and main.node("session-status") is not None and \
                    main.text("session-status", 1) == "Blocked during focus":
                seen.add("status")
            if self.desktop.wm_state(notes.window) == "Iconic":
                seen.add("minimized")
            return seen == {"status", "minimized"}

        wait_for("the xterm minimized and the page saying it is blocked", blocked_and_minimized, ROUND)
        self.assertTrue(notes.process.poll() is None)
        self.assertEqual(program.x_windows(size=(1920, 1080)), [])  # an app gets no overlay

        # "Close it": stricter, so it needs no stop phrase mid-session.
        main.press("session-settings")
        main.wait("view-settings")
        menu = main.wait("settings-app-action")[0]
        menu.querySelection().selectChild(1)
        wait_for("Close it chosen", lambda: "Close it" in main.node("settings-app-action").name, 10)
        main.press("settings-save")
        wait_for("the choice saved", lambda: self.profile.settings()["blocked_app_action"] == "close", 20)
        main.press("settings-done")

        # The window manager puts a new window in front, so the program may
        # close this one before the test has seen it: it is brought to front
        # only while it is there, until its process has ended.
        other = self.xterm("more notes", wait=False)

        def closed():
            if other.process.poll() is not None:
                return True
            shown = self.desktop.windows_of(other.process.pid)
            if shown and self.desktop.active_window() not in shown:
                self.desktop.xdotool("windowactivate", shown[0], check=False)
            return False

        wait_for("the xterm started and closed", closed, ROUND + 20)
        self.assertEqual(self.desktop.windows_of(other.process.pid, visible_only=False), [])
