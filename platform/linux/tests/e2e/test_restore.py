"""`kill -9` during a session, then a new start: the session is restored and
the totals in the database lost at most the last poll round."""

import time

from e2e_case import ProgramTest, wait_for
from e2e_program import POLL_SECS

TASK = "Draft the second chapter"


class Restore(ProgramTest):
    def focus_secs(self):
        return self.profile.sql("SELECT COALESCE(SUM(focus_secs), 0) AS s FROM daily_totals")[0]["s"]

    def test_a_killed_session_comes_back_with_its_time(self):
        program = self.start()
        main = self.onboarded(program)
        self.start_session(main, TASK)
        notes = self.xterm("chapter two notes")  # neither work nor distraction: focus time
        notes.bring_to_front()
        started_at = self.profile.sql("SELECT started_at FROM sessions WHERE ended_at IS NULL")[0]["started_at"]
        before = self.focus_secs()
        wait_for("four rounds of focus", lambda: self.focus_secs() >= before + 4 * POLL_SECS, 8 * POLL_SECS + 10)

        program.kill()
        killed_at = time.time()
        kept = self.focus_secs()
        # The first round of a session counts nothing; of the rest, only the
        # round under way at the kill may be lost (and a second of rounding).
        session_focus = self.profile.sql(
            "SELECT COALESCE(SUM(focus_secs), 0) AS s FROM daily_totals")[0]["s"] - before
        self.assertGreaterEqual(session_focus, (killed_at - started_at) - 2 * POLL_SECS - 2)
        self.assertEqual(self.profile.sql("SELECT task, ended_at FROM sessions"),
                         [{"task": "Learn the ropes", "ended_at": self.profile.sql(
                             "SELECT ended_at FROM sessions WHERE task = 'Learn the ropes'")[0]["ended_at"]},
                          {"task": TASK, "ended_at": None}])

        again = self.start()
        main = again.main_page()
        main.wait("view-session")
        self.assertEqual(main.text("session-task"), TASK)
        open_rows = self.profile.sql("SELECT task FROM sessions WHERE ended_at IS NULL")
        self.assertEqual(open_rows, [{"task": TASK}])
        notes.bring_to_front()
        wait_for("focus counted on from where it was", lambda: self.focus_secs() >= kept + POLL_SECS,
                 4 * POLL_SECS + 10)
        self.shot("restored", again.main_window())
