"""A second start brings the running program's main window forward and
ends with status 0; the global shortcut (Ctrl+Alt+L) opens the task box."""

from e2e_case import ProgramTest, wait_for


class SecondStart(ProgramTest):
    tray = "sni"

    def test_a_second_start_brings_the_main_window_forward(self):
        program = self.start()
        main = self.onboarded(program)
        main.press("setup-hide")
        wait_for("the main window hidden", lambda: program.main_window() is None, 20)
        notes = self.xterm("notes")
        notes.bring_to_front()

        second = self.start("--autostart")
        self.assertEqual(second.wait_exit(30), 0, self.log_of(second))
        window = wait_for("the main window shown again", program.main_window, 20)
        wait_for("the main window in front", lambda: self.desktop.active_window() == window, 20)
        self.assertTrue(program.running())
        self.shot("forward", window)

    def test_the_shortcut_opens_the_task_box(self):
        program = self.start()
        main = self.onboarded(program)
        main.press("setup-hide")
        wait_for("the main window hidden", lambda: program.main_window() is None, 20)
        notes = self.xterm("notes")
        notes.bring_to_front()

        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+alt+l")
        window = wait_for("the main window shown by the shortcut", program.main_window, 20)
        wait_for("the main window in front", lambda: self.desktop.active_window() == window, 20)
        main = program.main_page()
        from e2e_program import atspi
        wait_for("the task field focused",
                 lambda: main.node("task-field").getState().contains(atspi().STATE_FOCUSED), 20)
