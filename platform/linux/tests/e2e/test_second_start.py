"""A second start brings the running program's main window forward and
ends with status 0; the global shortcut (Ctrl+Alt+L) opens the task box,
and the keys typed next are the page's, however the window was hidden."""

from e2e_case import ProgramTest, wait_for
from e2e_keyboard import OtherClient
from e2e_program import atspi, field_text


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
        wait_for("the task field focused",
                 lambda: main.node("task-field").getState().contains(atspi().STATE_FOCUSED), 20)

    def test_after_escape_the_shortcut_gives_the_page_its_first_key(self):
        program = self.start()
        self.walk_onboarding(program.main_page())
        program.kill()

        program = self.start()
        main = program.main_page()
        main.wait("view-setup")
        window = wait_for("the main window", program.main_window, 20)
        wait_for("the main window active", lambda: self.desktop.active_window() == window, 20)
        focused = lambda: main.node("task-field").getState().contains(atspi().STATE_FOCUSED)  # noqa: E731
        wait_for("the task field focused", focused, 20)

        # The field's text is selected once the shortcut has done its work, so
        # each letter replaces the one before: a lost key leaves the old one.
        for letter in ("a", "b", "c"):
            self.desktop.xdotool("key", "Escape")
            wait_for(f"the main window hidden by Escape before {letter!r}",
                     lambda: program.main_window() is None, 20)
            self.desktop.xdotool("key", "--clearmodifiers", "ctrl+alt+l")
            window = wait_for("the main window shown by the shortcut", program.main_window, 20)
            wait_for("the main window in front", lambda: self.desktop.active_window() == window, 20)
            wait_for("the task field focused and its text selected",
                     lambda: focused() and selected(main.node("task-field")), 20)
            self.desktop.xdotool("type", letter)
            wait_for(f"{letter!r} in the task field",
                     lambda: field_text(main.node("task-field")) == letter, 20)

        # And an Escape as the first key hides the window again.
        self.desktop.xdotool("key", "Escape")
        wait_for("the main window hidden by Escape", lambda: program.main_window() is None, 20)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+alt+l")
        window = wait_for("the main window shown by the shortcut", program.main_window, 20)
        wait_for("the main window in front", lambda: self.desktop.active_window() == window, 20)
        wait_for("the task field focused", focused, 20)
        self.desktop.xdotool("key", "Escape")
        wait_for("the main window hidden by the first key", lambda: program.main_window() is None, 20)

    def test_recording_a_combination_another_app_holds_names_it(self):
        other = OtherClient()
        self.addCleanup(other.close)
        other.hold_ctrl_alt("k")
        notes = self.xterm("notes")
        program = self.start()
        self.walk_onboarding(program.main_page())
        program.kill()

        program = self.start()
        main = program.main_page()
        main.wait("view-setup")
        window = wait_for("the main window", program.main_window, 20)
        wait_for("the main window active", lambda: self.desktop.active_window() == window, 20)
        self.open_settings(main)
        self.assertFalse(other.keyboard_grabbed())

        # The keys reach the recorder, the core tries the combination and
        # says why it cannot have it; the keyboard is everyone's again.
        record = main.wait("settings-shortcut")
        record.queryComponent().grabFocus()
        main.press("settings-shortcut")
        main.wait_text("settings-shortcut", lambda t: t == "Press keys\u2026", "recording")
        wait_for("the keyboard held for the recording", other.keyboard_grabbed, 20)
        self.desktop.xdotool("key", "ctrl+alt+k")
        main.wait_text("settings-shortcut-message",
                       lambda t: t == "Ctrl+Alt+K is already used by another app. Try a different combination.",
                       "naming the combination taken")
        self.assertEqual(main.text("settings-shortcut"), "Ctrl + Alt + L")
        wait_for("the keyboard let go", lambda: not other.keyboard_grabbed(), 20)
        self.assertEqual(program.profile.settings()["shortcut"], "Ctrl+Alt+L")

        # A recording left by a click on another window lets go of it too.
        main.press("settings-shortcut")
        main.wait_text("settings-shortcut", lambda t: t == "Press keys\u2026", "recording again")
        wait_for("the keyboard held for the recording", other.keyboard_grabbed, 20)
        x, y = self.desktop.geometry(notes.window)[:2]
        self.desktop.xdotool("mousemove", x + 20, y + 20, "click", "1")  # clear of the main window
        wait_for("the keyboard let go after a click elsewhere", lambda: not other.keyboard_grabbed(), 20)
        main.wait_text("settings-shortcut", lambda t: t == "Ctrl + Alt + L", "no longer recording")


def selected(field):
    """Whether the whole of a field's text is selected (an empty field counts)."""
    text = field.queryText()
    length = text.characterCount
    if length == 0:
        return True
    return text.getNSelections() == 1 and tuple(text.getSelection(0)) == (0, length)
