"""A tray host that starts after the program, as a panel does at login:
the real gtk-sni-tray-standalone, with its own watcher, started once the
program's icon is in the XEmbed tray, or the moment the program's item takes
its bus name. Either way the icon ends up in the new host, and out of the
XEmbed tray, and a click on it there acts on the main window."""

import time

from e2e_case import ProgramTest, wait_for
from e2e_desktop import patient
from e2e_program import START_SECS
from e2e_tray import StandaloneTray, has_owner, item_name, picture_colour, xembed_icons


class LateTray(ProgramTest):
    # trayer is the XEmbed tray: the icon is there until the host takes it.

    def start_host(self):
        host = StandaloneTray(self.desktop)
        self.addCleanup(host.close)
        return host

    def shows_the_icon(self, program, host):
        item = item_name(program.pid)
        wait_for(f"{item} among the watcher's items (started {host.starts} time(s))",
                 lambda: item in host.items(), 30)
        wait_for("the XEmbed icon gone from trayer", lambda: not xembed_icons(self.desktop), 20)
        idle = picture_colour(0)
        left, top, right, bottom = wait_for("the idle padlock in the host's bar", lambda: host.icon_at(idle), 20)
        self.shot("in-the-host")

        # Two clicks on the padlock, one near each side: apart by more than
        # GTK's double-click distance, so that the host takes them as two.
        middle = (top + bottom) // 2
        main = wait_for("the main window", program.main_window, START_SECS)
        self.desktop.xdotool("mousemove", left + 1, middle, "click", "1")
        wait_for("the main window hidden by a click on the icon", lambda: program.main_window() is None, 20)
        self.desktop.xdotool("mousemove", right - 1, middle, "click", "1")
        self.assertEqual(wait_for("the main window back", program.main_window, 20), main)

    def test_a_host_started_after_the_program_takes_its_icon(self):
        program = self.start()
        wait_for("the icon in trayer", lambda: xembed_icons(self.desktop), START_SECS)
        self.shows_the_icon(program, self.start_host())

    def test_a_host_started_as_the_item_takes_its_name_takes_the_icon(self):
        program = self.start()
        item = item_name(program.pid)
        deadline = time.monotonic() + patient(START_SECS)
        while not has_owner(item):  # as closely as a bus round trip can follow it
            self.assertLess(time.monotonic(), deadline, f"{item} did not appear")
        self.shows_the_icon(program, self.start_host())
