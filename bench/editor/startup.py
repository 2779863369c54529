#!/usr/bin/env python3
"""Start-up of the editor beside a general Python IDE (Thonny), on one private X server.

For each program and round: the time from starting the process until its main window is
mapped (viewable, found by its title), and the resident memory two seconds after the start
(the process and its children). The programs take turns, each round in the other order,
so that a change in the machine's load falls on both alike. Prints minimum / median /
maximum of each figure and the ratio of the medians.

    python3 bench/editor/startup.py                      # 7 rounds
    python3 bench/editor/startup.py --rounds 11 --vok build/app/vok-editor
    python3 bench/editor/startup.py --vok-before /tmp/vok-editor-old   # a third program

A second editor build given with --vok-before takes its turn in every round too, so that a
change is measured against its predecessor under the same load. It must sit beside a lib
folder holding move.py, as the built editor does.

Needs Xvfb and xdotool; Thonny only for the comparison (apt-get install thonny).
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
POLL_SECONDS = 0.005
MAP_LIMIT_SECONDS = 30
RSS_AFTER_SECONDS = 2.0


def start_x_server():
    """A private Xvfb on a free display; returns (process, display)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number


def children_of(pid):
    """Every descendant of pid, by the parent ids in /proc."""
    parents = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry.name))
        except (OSError, IndexError, ValueError):
            continue
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def rss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def window_shown(display, title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                            env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.strip() != ""


def measure(program, display):
    """(milliseconds until the window is mapped, KiB of the process, KiB with children)."""
    env = dict(os.environ, DISPLAY=display, **program["env"])
    env.pop("QT_QPA_PLATFORM", None)
    start = time.monotonic()
    with open(Path(program["cwd"]) / "output.log", "ab") as log:
        process = subprocess.Popen(program["command"], env=env, cwd=program["cwd"], start_new_session=True,
                                   stdout=log, stderr=log)
    try:
        mapped_ms = None
        while time.monotonic() - start < MAP_LIMIT_SECONDS:
            if window_shown(display, program["title"]):
                mapped_ms = (time.monotonic() - start) * 1000
                break
            time.sleep(POLL_SECONDS)
        time.sleep(max(0.0, start + RSS_AFTER_SECONDS - time.monotonic()))
        if process.poll() is not None:
            print(f"{program['name']} ended before +2 s with status {process.returncode}", file=sys.stderr)
            print((Path(program["cwd"]) / "output.log").read_text(errors="replace")[-3000:], file=sys.stderr)
            return mapped_ms, None, None
        own = rss_kib(process.pid)
        total = own + sum(rss_kib(child) for child in children_of(process.pid))
        return mapped_ms, own, total
    finally:
        # The program's own session: it and every child it started, and nothing else.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass  # it ended on its own, with every child
        process.wait()


def programs(args, home):
    vok_home = home / "vok"
    thonny_home = home / "thonny"
    for folder in (vok_home, thonny_home / ".config" / "Thonny"):
        folder.mkdir(parents=True)
    # A profile that is already set up, so that Thonny opens its window and not its
    # first-run questions.
    (thonny_home / ".config" / "Thonny" / "configuration.ini").write_text("[general]\nlanguage = en_US\n")
    def vok(name, path):
        return {"name": name, "command": [os.path.abspath(path)], "title": "Vivid Open Kit", "cwd": str(vok_home),
                "env": {"HOME": str(vok_home), "XDG_DATA_HOME": str(vok_home / "data"),
                        "XDG_CONFIG_HOME": str(vok_home / "config")}}

    chosen = [vok("VOK", args.vok)]
    if args.vok_before:
        chosen.append(vok("VOK before", args.vok_before))
    chosen.append({"name": "Thonny", "command": [os.path.abspath(args.thonny)], "title": "Thonny",
                   "cwd": str(thonny_home), "env": {"HOME": str(thonny_home)}})
    return chosen


def summary(values, unit):
    values = [v for v in values if v is not None]
    if not values:
        return "no value"
    return f"{min(values):7.0f} / {statistics.median(values):7.0f} / {max(values):7.0f} {unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vok", default=str(ROOT / "build" / "app" / "vok-editor"))
    parser.add_argument("--thonny", default=shutil.which("thonny") or "/usr/bin/thonny")
    parser.add_argument("--vok-before", help="an earlier editor build to measure in the same rounds")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    for needed in ("Xvfb", "xdotool"):
        if shutil.which(needed) is None:
            sys.exit(f"{needed} is missing")
    for program in filter(None, (args.vok, args.vok_before, args.thonny)):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} cannot be run")

    server, display = start_x_server()
    results = {}
    try:
        with tempfile.TemporaryDirectory(prefix="vok-startup-") as home:
            both = programs(args, Path(home))
            # One start of each first, unmeasured, so that both find their files in the cache.
            for program in both:
                measure(program, display)
            for round_number in range(args.rounds):
                order = both if round_number % 2 == 0 else list(reversed(both))
                for program in order:
                    results.setdefault(program["name"], []).append(measure(program, display))
    finally:
        server.terminate()
        server.wait()

    print(f"{args.rounds} rounds, min / median / max")
    for name, runs in results.items():
        print(f"{name}")
        print(f"  window mapped after      {summary([r[0] for r in runs], 'ms')}")
        print(f"  RSS at +2 s, process     {summary([r[1] / 1024 for r in runs if r[1]], 'MiB')}")
        print(f"  RSS at +2 s, with children {summary([r[2] / 1024 for r in runs if r[2]], 'MiB')}")
    thonny = results["Thonny"]
    for name in [name for name in results if name != "Thonny"]:
        print(f"{name} / Thonny, medians: time to map {ratio(results[name], thonny, 0)}, "
              f"RSS with children {ratio(results[name], thonny, 2)}")


def ratio(runs, other_runs, field):
    mine = [r[field] for r in runs if r[field] is not None]
    theirs = [r[field] for r in other_runs if r[field] is not None]
    if not mine or not theirs:
        return "unknown"
    return f"{statistics.median(mine) / statistics.median(theirs):.2f}"

if __name__ == "__main__":
    main()
