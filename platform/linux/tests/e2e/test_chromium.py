"""Debian's own Chromium in front during a session: a video site in it is a
drift by its window's title alone, and a tab the extension reports as a
blocked site blocks that window."""

from e2e_case import ProgramTest, wait_for
from e2e_program import bridge_request

TASK = "Write the quarterly report"


class Chromium(ProgramTest):
    def test_a_chromium_window_is_judged_as_a_browser(self):
        program = self.start()
        main = self.onboarded(program, blocked=("social",))
        self.open_settings(main)
        code = main.wait_text("settings-code", lambda t: len(t) == 32, "showing the pairing code")
        main.press("settings-done")
        self.start_session(main, TASK)
        port = self.bridge_port(program)

        # Entertainment is not blocked: the video site, named by the page's
        # title, is a drift.
        video = self.chromium("Funny cats compilation - YouTube")
        video.bring_to_front()
        main.wait_text("session-status", lambda t: t == "Drifting", "saying Drifting", 30)

        # A page whose title names no site: the extension's report of its tab
        # says what it is, and the rules block it in this window.
        page = self.chromium("Cats at play")
        page.bring_to_front()
        tab = {"token": code, "browser": "chrome", "url": "https://www.reddit.com/r/cats/", "title": "Cats at play"}
        replies = []

        def reported_and_blocked():
            # The extension reports the tab again as the user stays on it.
            replies.append(bridge_request(port, "POST", "/v1/tab", tab, origin="chrome-extension://abcdefghijklmnop"))
            return main.text("session-status", 1) == "Blocked during focus"

        wait_for("the page saying the tab is blocked", reported_and_blocked, 30, interval=1)
        self.assertEqual(replies[-1], (200, {"blocked": {"label": "Social"}, "paired": True, "task": TASK}))
