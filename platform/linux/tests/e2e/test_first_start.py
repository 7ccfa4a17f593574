"""A first start: the main window opens on onboarding; the user walks it,
starts the first session and meets the first-run guide's two banners, on
every monitor."""

import os

from e2e_case import ProgramTest, wait_for
from e2e_desktop import MONITOR_WIDTH
from e2e_program import atspi, extents, field_text

# The `lake` of the light and the dark scheme: the focus ring's colour.
LAKE = {(0x2F, 0x6F, 0x8A), (0x86, 0xB3, 0xC7)}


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
        # The window has the keyboard from the start: Enter presses "Get
        # started", where the page put the focus, with no click first.
        wait_for("the main window active", lambda: self.desktop.active_window() == window, 20)
        wait_for("Get started focused", lambda: main.node("onboarding-start").getState().contains(
            atspi().STATE_FOCUSED), 20)
        self.desktop.xdotool("key", "Return")
        main.wait("onboarding-step-2")

        code = self.walk_onboarding(main, blocked=("social", "news"), started=True)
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

        # Ended with the mouse and the keyboard: a click on "End session",
        # a click into the field, the sentence typed, Enter. The wrap-up
        # number then has the keyboard, and shows its ring (6 px outside
        # it) without a Tab.
        self.click(main, "session-end")
        main.wait("view-confirm")
        sentence = main.text("confirm-sentence")
        self.click(main, "confirm-field")
        self.desktop.xdotool("type", "--delay", "15", sentence)
        wait_for("the sentence typed", lambda: field_text(main.node("confirm-field")) == sentence, 20)
        self.desktop.xdotool("key", "Return")
        main.wait("view-wrap")
        wait_for("the wrap-up number focused", lambda: main.node("wrap-number").getState().contains(
            atspi().STATE_FOCUSED), 20)
        x, y, width, height = extents(main.node("wrap-number"))
        wait_for("the wrap-up number's focus ring", lambda: self.desktop.pixel(x - 7, y + height // 2) in LAKE, 10)
        self.shot("wrap", program.main_window())

    def click(self, page, element_id):
        """A click with the pointer in the middle of an element, as a user's."""
        x, y, width, height = extents(page.wait(element_id, showing=True))
        self.desktop.xdotool("mousemove", x + width // 2, y + height // 2, "click", "1")

    def test_a_later_start_takes_the_keyboard_for_the_task(self):
        program = self.start()
        self.walk_onboarding(program.main_page())
        program.kill()

        later = self.start()
        main = later.main_page()
        main.wait("view-setup")
        window = wait_for("the main window", later.main_window, 20)
        wait_for("the main window active", lambda: self.desktop.active_window() == window, 20)
        wait_for("the task field focused", lambda: main.node("task-field").getState().contains(
            atspi().STATE_FOCUSED), 20)
        # Typed at once, with no click and no activation by the test.
        self.desktop.xdotool("type", "--delay", "15", "Draft")
        wait_for("the task typed", lambda: "Draft" in field_text(main.node("task-field")), 20)
