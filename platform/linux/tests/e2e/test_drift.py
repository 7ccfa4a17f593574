"""A session with "social" blocked: drifting to a video site brings the
nudge banner to every monitor; "This is for my task" is stored and stops
the nudging for it. A social site brings the block overlay to every monitor,
and the keyboard to the overlay."""

from e2e_case import ProgramTest, wait_for
from e2e_desktop import MONITOR_HEIGHT, MONITOR_WIDTH
from e2e_program import POLL_SECS

TASK = "Write the quarterly report"
# The first nudge comes after 30 s of drifting (the default), then within
# two rounds.
NUDGE_SECS = 30 + 2 * POLL_SECS + 15


class Drift(ProgramTest):
    def test_a_drift_nudges_on_every_monitor_until_it_is_for_the_task(self):
        program = self.start()
        main = self.onboarded(program, blocked=("social",))
        self.start_session(main, TASK)
        # Entertainment is not blocked: a video in the browser is a drift.
        video = self.xterm("Funny cats compilation - YouTube - Mozilla Firefox", executable="firefox")
        video.bring_to_front()
        main.wait_text("session-status", lambda t: t == "Drifting", "saying Drifting", 20)

        banners = wait_for("a drift nudge on every monitor",
                           lambda: (lambda w: w if len(w) == self.desktop.monitor_count else None)(
                               program.x_windows(size=(560, 64))), NUDGE_SECS)
        places = sorted(self.desktop.geometry(w)[:2] for w in banners)
        self.assertEqual(places, [(m * MONITOR_WIDTH + 680, 18) for m in range(self.desktop.monitor_count)])
        # The user's window keeps the keyboard: the banner never takes it.
        self.assertEqual(self.desktop.active_window(), video.window)
        banner = program.page("Still on task?", 20)
        self.assertIn(f"Still on {TASK}?", banner.text("banner"))
        self.shot("nudge")

        banner.press("for-task")
        wait_for("the nudges gone", lambda: not program.x_windows(size=(560, 64)), 20)
        rows = self.profile.sql("SELECT task_key, target_key, verdict, source FROM decisions")
        self.assertEqual(len(rows), 1, rows)
        self.assertEqual(rows[0]["task_key"], TASK.lower())
        self.assertEqual((rows[0]["verdict"], rows[0]["source"]), ("on_task", "user"))
        self.assertIn("youtube", rows[0]["target_key"].lower())

        # The same window now counts as focus, round after round, and no
        # nudge comes for it.
        main.wait_text("session-status", lambda t: t == "On task", "saying On task", 20)
        focus_before = self.focus_secs()
        wait_for("three more rounds of focus", lambda: self.focus_secs() >= focus_before + 3 * POLL_SECS,
                 5 * POLL_SECS + 10)
        self.assertEqual(program.x_windows(size=(560, 64)), [])
        self.assertEqual(main.text("session-status"), "On task")

    def test_a_blocked_site_is_covered_on_every_monitor(self):
        program = self.start()
        main = self.onboarded(program, blocked=("social",))
        self.start_session(main, TASK)
        social = self.xterm("reddit - Dive into anything - Mozilla Firefox", executable="firefox")
        social.bring_to_front()
        overlays = wait_for("the block overlay on every monitor",
                            lambda: (lambda w: w if len(w) == self.desktop.monitor_count else None)(
                                program.x_windows(size=(MONITOR_WIDTH, MONITOR_HEIGHT))), 2 * POLL_SECS + 15)
        places = sorted(self.desktop.geometry(w)[:2] for w in overlays)
        self.assertEqual(places, [(m * MONITOR_WIDTH, 0) for m in range(self.desktop.monitor_count)])
        overlay = program.page("Blocked during focus", 20)
        overlay.wait_text("line", lambda t: t == "Social is blocked until your session ends.", "naming the category")
        self.assertIn(TASK, overlay.text("reminder"))
        main.wait_text("session-status", lambda t: t == "Blocked during focus", "saying it is blocked", 20)
        self.shot("overlay")

        overlay.press("back")
        wait_for("the overlays gone", lambda: not program.x_windows(size=(MONITOR_WIDTH, MONITOR_HEIGHT)), 20)
        wait_for("the blocked window minimized", lambda: self.desktop.wm_state(social.window) == "Iconic", 20)
        wait_for("the main window shown", program.main_window, 20)

        # The keyboard is the overlay's, on the monitor that holds the
        # blocked window: Return is "Back to my task". The browser holds the
        # keyboard before each round, and is activated once more the way a
        # tool finishes bringing a window forward, which may land after the
        # overlay took the keyboard: the overlay takes it back.
        places = [m * MONITOR_WIDTH + 200 for m in range(self.desktop.monitor_count)] * 2
        for round, x in enumerate(places):
            with self.subTest(round=round, x=x):
                self.desktop.xdotool("windowmap", "--sync", social.window)
                self.desktop.xdotool("windowmove", "--sync", social.window, x, 200)
                social.bring_to_front()
                wait_for("the block overlay", lambda: len(program.x_windows(size=(MONITOR_WIDTH, MONITOR_HEIGHT)))
                         == self.desktop.monitor_count, 2 * POLL_SECS + 15)
                self.desktop.xdotool("windowactivate", social.window)

                def back_by_keyboard():
                    if program.x_windows(size=(MONITOR_WIDTH, MONITOR_HEIGHT)):
                        self.desktop.xdotool("key", "Return")
                        return False
                    return True

                wait_for("Return taking the overlays down", back_by_keyboard, 20, interval=0.5)
                wait_for("the blocked window minimized", lambda: self.desktop.wm_state(social.window) == "Iconic", 20)

    def focus_secs(self):
        rows = self.profile.sql("SELECT COALESCE(SUM(focus_secs), 0) AS s FROM daily_totals")
        return rows[0]["s"]
