"""A damaged database file is set aside and the program starts fresh."""

import glob
import os

from e2e_case import ProgramTest

JUNK = b"this is not a database, only some words\n" * 200


class DamagedDatabase(ProgramTest):
    def test_a_damaged_database_is_set_aside(self):
        os.makedirs(self.profile.data_folder, exist_ok=True)
        with open(self.profile.database, "wb") as f:
            f.write(JUNK)
        with open(self.profile.database + "-wal", "wb") as f:
            f.write(JUNK[:1000])

        program = self.start()
        main = program.main_page()
        self.assertIn("Keep one task in front of you.", main.text("onboarding-step-1"))
        aside = sorted(glob.glob(self.profile.database + ".corrupt-*"))
        self.assertEqual(len(aside), 1, os.listdir(self.profile.data_folder))
        with open(aside[0], "rb") as f:
            self.assertEqual(f.read(), JUNK)
        suffix = aside[0].rsplit(".corrupt-", 1)[1]
        self.assertTrue(os.path.exists(f"{self.profile.database}-wal.corrupt-{suffix}"))
        # A fresh store: the schema, a pairing token, and nothing of a past.
        token = self.profile.sql("SELECT value FROM settings WHERE key = 'pair_token'")
        self.assertEqual(len(token[0]["value"]), 32)
        self.assertEqual(self.profile.sql("SELECT COUNT(*) AS n FROM sessions"), [{"n": 0}])
        self.assertIn("harnwick.db", program.log())
