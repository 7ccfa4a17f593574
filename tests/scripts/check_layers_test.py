#!/usr/bin/env python3
"""scripts/check-layers against small trees: a tree of allowed includes passes,
and each spelling that would reach past the build's include trees fails,
naming the file and why. The trees use the repository's own app/layers.cmake."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-layers"

GOOD = {
    "app/shell.h": '#pragma once\n#include <string>\n#include "app/base/log.h"\n',
    "app/base/log.h": "#pragma once\n#include <fmt/format.h>\n",
    "app/store/store.h": '#pragma once\n#include <sqlite3.h>\n#include "app/records/settings.h"\n',
    "app/records/settings.h": '#pragma once\n#include "app/shell.h"\n',
    "app/engine/app_state.h": '#pragma once\n#include "app/store/store.h"\n',
    "app/engine/phase.inc": '#include "app/engine/app_state.h"\n',
    "app/poll/poll_loop.cpp": '#include "app/engine/app_state.h"  // the state\n',
    "app/pages/page_request.h": '#pragma once\n#include "app/shell.h"\n',
    "app/commands/dispatch.cpp": '#include "app/poll/poll_loop.h"\n#include "app/bridge/bridge.h"\n'
                                 '#include "app/pages/page_request.h"\n',
    "app/startup/run_app.cpp": '#include "app/commands/dispatch.h"\n',
    # A CMake comment is not an include; a picture is not text.
    "app/resources/resources.cmake": "# include the icons\ninclude(icons.cmake)\n",
    "app/resources/icon.png": b"\x89PNG\r\n\x1a\n\0\0#include <app/x.h>\n",
}

# (file, text, what the report says)
BAD = [
    ("app/engine/up.cpp", '#include "app/commands/dispatch.h"\n', "points from engine to commands"),
    ("app/poll/aside.cpp", '#include "app/bridge/bridge.h"\n', "points from poll to bridge"),
    ("app/shell.h", '#pragma once\n#include "app/engine/app_state.h"\n', "points from seams to engine"),
    ("app/engine/pages.cpp", '#include "app/pages/page_request.h"\n', "points from engine to pages"),
    ("app/engine/angled.cpp", "#include <app/engine/app_state.h>\n", "angle brackets"),
    ("app/engine/next.cpp", "#include_next <app/base/log.h>\n", "angle brackets"),
    ("app/engine/parent.cpp", '#include "../commands/dispatch.h"\n', "relative to a folder"),
    ("app/engine/dot.cpp", '#include "./app_state.h"\n', "relative to a folder"),
    ("app/engine/through.cpp", '#include "app/engine/../commands/dispatch.h"\n', "relative to a folder"),
    ("app/engine/bare.cpp", '#include "app_state.h"\n', "not written from the repository root"),
    ("app/engine/shell.cpp", '#include "platform/linux/shell/gtk_shell.h"\n', "reaches into platform/"),
    ("app/engine/kit.cpp", "#include <tests/support/temp_dir.h>\n", "reaches into tests/"),
    ("app/engine/macro.cpp", "#include HARNWICK_HEADER\n", "the check can follow"),
    ("app/store/spaced.ipp", '  #  include "app/rules/target.h"\n', "points from store to rules"),
    ("app/engine/table.inc", '#include "app/startup/run_app.h"\n', "points from engine to startup"),
    ("app/surfaces/table.cmake",
     'file(WRITE "${out}" "#include \\"app/commands/dispatch.h\\"\\n")\n', "points from surfaces to commands"),
    ("app/misc/helper.h", "#pragma once\n", "is not a room of the core"),
]

# The platform's libraries, held to what the repository's platform/layers.cmake
# says each stands on; the core's system files, to the room of their folder.
PLATFORM_GOOD = {
    "platform/linux/desktop/x11.h": '#pragma once\n#include <X11/Xlib.h>\n#include "app/shell.h"\n',
    "platform/linux/desktop/x11.cpp": '#include "platform/linux/desktop/x11.h"\n'
                                      '#include "app/base/log.h"\n',
    "platform/linux/shell/window.cpp": '#include "platform/linux/desktop/x11.h"\n'
                                       '#include "app/records/settings.h"\n'
                                       '#include "app/pages/page_request.h"\n',
    "platform/linux/main.cpp": '#include "app/startup/run_app.h"\n'
                               '#include "platform/linux/shell/window.h"\n',
    "platform/linux/core/program_file.cpp": '#include "app/shell.h"\n',
    "platform/linux/core/bridge/socket.cpp": '#include "app/engine/app_state.h"\n',
    "platform/windows/win32_sampler.cpp": '#include <windows.h>\n#include "app/base/log.h"\n',
    # The tests see everything, without the root too.
    "platform/windows/tests/sampler_test.cpp": '#include "win32_test_support.h"\n'
                                               '#include "tests/support/patience.h"\n',
    "platform/linux/tests/shell/probe.cpp": '#include "app/commands/dispatch.h"\n',
}

PLATFORM_BAD = [
    ("platform/linux/desktop/up.cpp", '#include "app/engine/app_state.h"\n',
     "points from platform/linux/desktop to engine, which it does not stand on"),
    ("platform/linux/desktop/aside.cpp", '#include "platform/linux/shell/window.h"\n',
     "points from platform/linux/desktop to platform/linux/shell"),
    ("platform/windows/other.cpp", '#include "platform/linux/desktop/x11.h"\n',
     "points from platform/windows to platform/linux/desktop"),
    ("platform/windows/bare.cpp", '#include "win32_text.h"\n', "not written from the repository root"),
    ("platform/linux/shell/kit.cpp", '#include "tests/support/temp_dir.h"\n', "reaches into tests/"),
    ("platform/linux/shell/angled.cpp", "#include <platform/linux/desktop/x11.h>\n",
     "angle brackets"),
    ("platform/linux/core/base/name.cpp", '#include "app/store/store.h"\n',
     "points from base to store"),
    ("platform/linux/core/bridge/up.cpp", '#include "platform/linux/desktop/x11.h"\n',
     "reaches into platform/"),
    ("platform/linux/core/misc/helper.cpp", "#include <vector>\n", "is not a room of the core"),
    ("platform/other/helper.cpp", "#include <vector>\n", "is in no platform library"),
]


def run_check(root: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True,
                          check=False)


class CheckLayersTest(unittest.TestCase):
    def tree(self, extra: dict) -> pathlib.Path:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = pathlib.Path(folder.name)
        (root / "app").mkdir()
        (root / "app" / "layers.cmake").write_text((ROOT / "app" / "layers.cmake").read_text())
        for name, content in {**GOOD, **extra}.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, bytes):
                path.write_bytes(content)
            else:
                path.write_text(content)
        return root

    def test_allowed_includes_pass(self):
        result = run_check(self.tree({}))
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_each_refused_spelling_fails_naming_the_file(self):
        for name, text, reason in BAD:
            with self.subTest(name=name):
                result = run_check(self.tree({name: text}))
                self.assertEqual(result.returncode, 1, result.stdout)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertIn(name, lines[0])
                self.assertIn(reason, lines[0])

    def platform_tree(self, extra: dict) -> pathlib.Path:
        root = self.tree({**PLATFORM_GOOD, **extra})
        (root / "platform" / "layers.cmake").write_text(
            (ROOT / "platform" / "layers.cmake").read_text())
        return root

    def test_allowed_platform_includes_pass(self):
        result = run_check(self.platform_tree({}))
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_each_refused_platform_spelling_fails_naming_the_file(self):
        for name, text, reason in PLATFORM_BAD:
            with self.subTest(name=name):
                result = run_check(self.platform_tree({name: text}))
                self.assertEqual(result.returncode, 1, result.stdout)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertIn(name, lines[0])
                self.assertIn(reason, lines[0])

    def test_a_platform_library_standing_on_one_after_it_is_refused(self):
        root = self.platform_tree({})
        (root / "platform" / "layers.cmake").write_text(
            'set(HARNWICK_PLATFORM_LAYERS\n  "linux/shell:seams,linux/desktop"\n'
            '  "linux/desktop:seams")\n')
        result = run_check(root)
        self.assertEqual(result.returncode, 1)
        self.assertIn("linux/shell stands on linux/desktop, which is neither", result.stdout)

    def test_a_room_standing_on_one_above_it_is_refused(self):
        root = self.tree({})
        (root / "app" / "layers.cmake").write_text(
            'set(HARNWICK_ROOMS\n  "base:"\n  "engine:base,store"\n  "store:base")\n')
        result = run_check(root)
        self.assertEqual(result.returncode, 1)
        self.assertIn("engine stands on store, not listed before it", result.stdout)

    def test_the_repository_passes(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
