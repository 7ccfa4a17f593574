#!/usr/bin/python3
"""Runs end-to-end scenarios of the real program on a private desktop:
    e2e_run.py [--monitors 1|2] test_module...
Each module's scenarios run in turn on the one desktop."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_desktop import run  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--monitors", type=int, choices=(1, 2), default=1)
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()
    return run(args.monitors, args.modules, [os.path.abspath(__file__), *sys.argv[1:]])


if __name__ == "__main__":
    sys.exit(main())
