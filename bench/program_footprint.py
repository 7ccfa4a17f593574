#!/usr/bin/python3
"""What the running program costs: memory, processor time and start-up.

    bench/program_footprint.py [--program PATH] [--minutes 3] [--switch-secs 5]

Starts the real program on a private desktop (Xvfb, openbox, a tray and a
session bus, as scripts/run makes one), as a user who is past onboarding and
has a focus session running, and reports:
- time from start to the main page's first paint: the first moment a
  screenshot of the main window shows the page drawn (more than a handful of
  colours: an unpainted view is one flat colour);
- PSS of the whole process tree (the program, its web and network processes,
  from /proc/PID/smaps_rollup) and of the program alone, once its three
  windows (main, nudge banner, block overlay) have loaded, during the session,
  and after the overlay and a nudge have been on screen;
- processor time per minute, as % of one core, while the session runs with a
  window change every few seconds (xterm windows with changing titles brought
  to the front).

The user's first steps (onboarding, the guide, starting the session) are
walked through the accessibility tree in a first run, which is then killed;
the measured run restores the session and runs without the accessibility
bridge (NO_AT_BRIDGE=1), as for a user without a screen reader.
Build first: scripts/run (build/release) or any build's `harnwick` target.
"""

import argparse
import json
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "platform", "linux", "tests", "e2e"))

TASK = "Write the quarterly report"
TITLES = ("quarterly report draft - notes", "figures for the report", "report outline",
          "chapter two notes", "budget table", "meeting minutes")
TICKS = os.sysconf("SC_CLK_TCK")


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "platform", "linux", "harnwick"))
    parser.add_argument("--minutes", type=float, default=3.0, help="length of the measured session run")
    parser.add_argument("--switch-secs", type=float, default=5.0, help="seconds between window changes")
    parser.add_argument("--settle-secs", type=float, default=15.0,
                        help="seconds after the first paint for the three windows' pages to load")
    parser.add_argument("--json", help="also write the figures to this file")
    return parser.parse_args()


# --- the process tree, from /proc ---

def descendants(pid):
    """`pid` and every process under it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name may hold spaces and parentheses: the fields follow the last ")".
        fields = stat[stat.rindex(")") + 2:].split()
        parents.setdefault(int(fields[1]), []).append(int(entry))
    tree, queue = [], [pid]
    while queue:
        current = queue.pop()
        tree.append(current)
        queue.extend(parents.get(current, []))
    return tree


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def pss_kib(pid, field="Pss"):
    """A process's PSS ("Pss"), or its anonymous or file-backed part
    ("Pss_Anon", "Pss_File"), in KiB."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return 0
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def memory(pid):
    """{"tree": KiB, "program": KiB, "parts": {name: KiB}, "anon": {name: KiB}}:
    the anonymous part is what the process wrote (heaps, relocated library
    data); the rest is library and file pages, shared with every process on
    the machine that maps them."""
    parts, anon = {}, {}
    for member in descendants(pid):
        name = f"{name_of(member)}[{member}]"
        parts[name] = pss_kib(member)
        anon[name] = pss_kib(member, "Pss_Anon")
    return {"tree": sum(parts.values()), "program": pss_kib(pid), "parts": parts, "anon": anon}


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


# --- the run ---

def first_paint(desktop, program, started):
    """Seconds from `started` to the first screenshot of the main window
    that shows the page drawn."""
    from e2e_desktop import run_tool, wait_for
    window = wait_for("the main window", program.main_window, 60, interval=0.01)

    def painted():
        colours = run_tool(["import", "-window", str(window), "-format", "%k", "info:"], check=False).strip()
        return colours.isdigit() and int(colours) > 16

    wait_for("the main page painted", painted, 60, interval=0.01)
    return time.monotonic() - started


def measure(desktop, args):
    from e2e_case import onboarded, start_session
    from e2e_desktop import wait_for
    from e2e_program import Profile, Program

    desktop.start_trayer()
    profile = Profile(desktop.root, "footprint")
    print("footprint: walking onboarding and starting a session", flush=True)
    first = Program(desktop, profile, name="setup")
    main = onboarded(first)
    start_session(main, TASK, length="90")
    first.kill()

    xterms = [desktop.start_xterm(title) for title in TITLES[:3]]
    xterms[0].bring_to_front()
    started = time.monotonic()
    program = Program(desktop, profile, name="measured", env={"NO_AT_BRIDGE": "1"})
    paint = first_paint(desktop, program, started)
    print(f"footprint: first paint of the main page {paint:.2f} s after start", flush=True)
    time.sleep(args.settle_secs)
    loaded = memory(program.pid)
    desktop.screenshot("loaded")

    print(f"footprint: session running for {args.minutes:g} min, a window change every {args.switch_secs:g} s",
          flush=True)
    tree_start = {pid: cpu_ticks(pid) for pid in descendants(program.pid)}
    cpu_start = cpu_ticks(program.pid)
    run_start = time.monotonic()
    peak = loaded
    switches = 0
    next_sample = run_start + 30
    while time.monotonic() - run_start < args.minutes * 60:
        time.sleep(args.switch_secs)
        switches += 1
        window = xterms[switches % len(xterms)]
        desktop.xdotool("set_window", "--name", TITLES[switches % len(TITLES)], window.window)
        window.bring_to_front()
        # The user's hand on the pointer: with no input the program counts
        # the user as away and stops judging windows.
        desktop.xdotool("mousemove", "--window", window.window, 40 + 10 * (switches % 8), 60)
        if time.monotonic() >= next_sample:
            now = memory(program.pid)
            if now["tree"] > peak["tree"]:
                peak = now
            next_sample += 30
    elapsed = time.monotonic() - run_start
    cpu_program = (cpu_ticks(program.pid) - cpu_start) / TICKS
    cpu_tree = sum(cpu_ticks(pid) - tree_start.get(pid, 0) for pid in descendants(program.pid)) / TICKS
    during = memory(program.pid)
    if not program.running():
        raise AssertionError("the program ended during the session:\n" + program.log())

    # The other two windows on screen once: a blocked site brings the overlay,
    # a drift the nudge.
    social = desktop.start_xterm("reddit - Dive into anything - Mozilla Firefox", "firefox")
    social.bring_to_front()
    wait_for("the block overlay", lambda: program.x_windows(size=(1920, 1080)), 30)
    desktop.screenshot("overlay")
    video = desktop.start_xterm("Funny cats compilation - YouTube - Mozilla Firefox", "firefox")
    video.bring_to_front()
    wait_for("the nudge", lambda: program.x_windows(size=(560, 64)), 90)
    desktop.screenshot("nudge")
    shown = memory(program.pid)
    program.kill()
    for window in [*xterms, social, video]:
        window.close()

    figures = {
        "first_paint_secs": round(paint, 3),
        "loaded": loaded, "session_end": during, "session_peak": peak, "after_overlay_and_nudge": shown,
        "session_secs": round(elapsed, 1), "window_changes": switches,
        "cpu_program_secs": cpu_program, "cpu_tree_secs": cpu_tree,
        "cpu_program_percent": round(100 * cpu_program / elapsed, 3),
        "cpu_tree_percent": round(100 * cpu_tree / elapsed, 3),
    }
    report(figures)
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out, indent=2)
    return 0


def report(f):
    print()
    print(f"first paint of the main page   {f['first_paint_secs']:.2f} s after start")
    for key, what in (("loaded", "three windows loaded"), ("session_peak", "session, highest"),
                      ("session_end", "session, at its end"),
                      ("after_overlay_and_nudge", "overlay and nudge shown")):
        m = f[key]
        print(f"PSS, {what:<24} tree {mib(m['tree']):>10}   program {mib(m['program']):>10}")
    end = f["after_overlay_and_nudge"]
    print("  parts at the end: " + ", ".join(f"{name} {mib(kib)} (anonymous {mib(end['anon'][name])})"
                                            for name, kib in end["parts"].items()))
    minute = 60 / f["session_secs"]
    print(f"processor, program             {f['cpu_program_percent']:.3f} % of one core "
          f"({f['cpu_program_secs'] * minute:.2f} s a minute)")
    print(f"processor, whole tree          {f['cpu_tree_percent']:.3f} % of one core "
          f"({f['cpu_tree_secs'] * minute:.2f} s a minute)")
    print(f"  over {f['session_secs']:.0f} s with {f['window_changes']} window changes")


def main():
    args = parse_args()
    if not os.environ.get("HARNWICK_E2E_ROOT"):
        if not os.access(args.program, os.X_OK):
            print(f"footprint: no program at {args.program}; build it first (scripts/run, or cmake --build ... "
                  "--target harnwick)")
            return 1
        os.environ["HARNWICK_PROGRAM"] = os.path.abspath(args.program)
        os.environ.setdefault("HARNWICK_KEEP_DESKTOP", "1")
    from e2e_desktop import run
    return run(1, [], [os.path.abspath(__file__), *sys.argv[1:]], inside=lambda desktop: measure(desktop, args))


if __name__ == "__main__":
    sys.exit(main())
