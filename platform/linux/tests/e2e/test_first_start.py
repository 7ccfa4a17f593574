"""A first start: the main window opens on onboarding; the user walks it,
starts the first session and meets the first-run guide's two banners, on
every monitor."""

import os

from e2e_case import ProgramTest, wait_for
from e2e_desktop import MONITOR_WIDTH


class FirstStart(ProgramTest):
    def test_onboarding_leads_to_the_first_session_and_its_guide(self):
        program = self.start()
        main = program.main_page()
        self.assertIn("Keep one task in front of you.", main.text("onboarding-step-1"))
        window = wait_for("the main window", program.main_window, 20)
        x, y, width, height = self.desktop.geometry(window)
        # 440 wide, centred on a monitor (GTK takes the pointer's), above
        # other windows.
        self.assertEqual(width, 440)
        monitor = (x + width // 2) // MONITOR_WIDTH
        self.assertLessEqual(abs(x + width // 2 - monitor * MONITOR_WIDTH - MONITOR_WIDTH // 2), 2)
        self.assertIn("_NET_WM_STATE_ABOVE", self.desktop.property(window, "_NET_WM_STATE"))
        self.shot("onboarding", window)

        code = self.walk_onboarding(main, blocked=("social", "news"))
        settings = self.profile.settings()
        self.assertTrue(settings["onboarded"])
        self.assertEqual(settings["blocks"]["categories"], ["social", "news"])
        self.assertEqual(settings["guide"], "task")
        self.assertEqual(self.profile.sql("SELECT value FROM settings WHERE key = 'pair_token'"),
                         [{"value": code}])
        self.assertFalse(os.path.exists(self.profile.autostart_entry))

        task = "Write the quarterly report"
        self.start_session(main, task)
        rows = self.profile.sql("SELECT task, ended_at FROM sessions")
        self.assertEqual(rows, [{"task": task, "ended_at": None}])

        # The guide's nudge, on each monitor: centred near its top.
        banners = wait_for("a guide banner on every monitor",
                           lambda: (lambda w: w if len(w) == self.desktop.monitor_count else None)(
                               program.x_windows(size=(560, 64))), 20)
        places = sorted(self.desktop.geometry(w)[:2] for w in banners)
        expected = [(m * MONITOR_WIDTH + (MONITOR_WIDTH - 560) // 2, 18) for m in range(self.desktop.monitor_count)]
        self.assertEqual(places, expected)
        pages = wait_for("the guide's banner pages", lambda: (lambda p: p if len(p) == len(banners) else None)(
            [d for _, d in program.pages() if d.name == "Still on task?"]), 20)
        self.assertEqual(len(pages), self.desktop.monitor_count)
        self.shot("guide-nudge")

        self.walk_guide(program)
        self.assertIsNone(self.profile.settings()["guide"])
        main.wait_text("session-status", lambda t: t == "On task", "saying On task")
        self.shot("session", program.main_window())
