"""A start with "--autostart" after onboarding sits in the tray with the main
window hidden; a click on the tray icon brings it."""

import os

from e2e_case import ProgramTest, wait_for
from e2e_tray import item_tooltip


class Autostart(ProgramTest):
    tray = "sni"

    def test_a_start_at_login_waits_in_the_tray(self):
        program = self.start()
        main = program.main_page()
        self.walk_onboarding(main, autostart=True)
        entry = self.profile.autostart_entry
        wait_for("the autostart entry", lambda: os.path.exists(entry), 20)
        with open(entry) as f:
            exec_line = next(line for line in f if line.startswith("Exec="))
        self.assertTrue(exec_line.strip().endswith("--autostart"), exec_line)
        self.start_session(main, "Learn the ropes")
        self.walk_guide(program)
        self.end_session(main)
        program.kill()

        login = self.start("--autostart")
        item = self.tray_host.item_of(login.pid)
        # The item answers from the program's main loop, which setup keeps
        # busy up to its last step: once it answers, setup is over.
        self.assertEqual(item_tooltip(item), "Harnwick")
        main_window = wait_for("the main window made", lambda: login.main_window(visible_only=False), 20)
        self.assertFalse(self.desktop.is_mapped(main_window))
        self.assertEqual(item_tooltip(item), "Harnwick")  # one more turn of the loop
        self.assertFalse(self.desktop.is_mapped(main_window))
        self.assertTrue(login.running())

        from gi.repository import Gio, GLib
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                      GLib.Variant("(ii)", (0, 0)), None, Gio.DBusCallFlags.NONE, 5000, None)
        window = wait_for("the main window after a click on the tray", login.main_window, 20)
        login.main_page().wait("view-setup")
        self.shot("from-the-tray", window)
