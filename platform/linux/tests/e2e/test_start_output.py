"""What a start prints: with the main window up and the tray icon in an
XEmbed tray, nothing but the program's own lines."""

from e2e_case import ProgramTest, wait_for
from e2e_tray import xembed_icons

POPUP_MENU = "_NET_WM_WINDOW_TYPE_POPUP_MENU"


class StartOutput(ProgramTest):
    def test_a_start_prints_only_its_own_lines(self):
        program = self.start()
        program.main_page().wait("onboarding-step-1")
        icon = wait_for("the tray icon in the tray", lambda: xembed_icons(self.desktop), 20)[0]
        # The icon's menu on a right click: the program has handled its X
        # events up to the icon's embedding once it shows.
        x, y, width, height = self.desktop.geometry(icon)
        self.desktop.xdotool("mousemove", x + width // 2, y + height // 2, "click", "3")
        wait_for("the tray icon's menu", lambda: [
            w for w in self.desktop.windows_of(program.pid) if POPUP_MENU in self.desktop.property(w, "_NET_WM_WINDOW_TYPE")
        ], 20)
        self.desktop.xdotool("key", "Escape")
        others = [line for line in program.log().splitlines() if line.strip() and not line.startswith("harnwick: ")]
        self.assertEqual(others, [], self.log_of(program))
