"""The tray picture and tooltip follow the status: idle, on task, on a
break, drifting, blocked, and idle again when the session ends."""

from e2e_case import ProgramTest, wait_for
from e2e_tray import item_pixmap, item_tooltip, which_picture

IDLE, ON_TASK, DRIFTING, BREAK, BLOCKED = range(5)


class Tray(ProgramTest):
    tray = "sni"

    def shows(self, item, picture, tooltip):
        wait_for(f"the tray showing picture {picture} and {tooltip!r}",
                 lambda: which_picture(item_pixmap(item)) == picture and item_tooltip(item) == tooltip, 20)

    def test_the_tray_follows_the_status(self):
        program = self.start()
        item = self.tray_host.item_of(program.pid)
        self.shows(item, IDLE, "Harnwick")

        main = program.main_page()
        self.walk_onboarding(main, blocked=("social",))
        self.start_session(main, "Sort the invoices")
        self.shows(item, ON_TASK, "Harnwick \u00b7 On task")
        banner = program.page("Still on task?", 20)
        banner.press("primary")  # the guide's nudge, then its break
        self.shows(item, BREAK, "Harnwick \u00b7 On a break")
        banner.press("primary")
        self.shows(item, ON_TASK, "Harnwick \u00b7 On task")

        video = self.xterm("Funny cats compilation - YouTube - Mozilla Firefox", executable="firefox")
        video.bring_to_front()
        self.shows(item, DRIFTING, "Harnwick \u00b7 Drifting")
        social = self.xterm("reddit - Dive into anything - Mozilla Firefox", executable="firefox")
        social.bring_to_front()
        self.shows(item, BLOCKED, "Harnwick \u00b7 Blocked")

        overlay = program.page("Blocked during focus", 20)
        overlay.press("back")
        main = program.main_page()
        self.end_session(main)
        self.shows(item, IDLE, "Harnwick")
