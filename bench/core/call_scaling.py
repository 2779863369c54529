#!/usr/bin/env python3
"""The instructions of one `/def/` call, counted by valgrind's callgrind: with 1 and with
1,000 other variables in the program, and with the calls made at the bottom of a call
chain 1 and 200 deep. Each case runs at two loop sizes and the difference of the counts
is divided by the difference of the calls, so start-up and the walk down the chain cancel.
A call's cost should not move with either (at most 10 % apart).

    python3 bench/core/call_scaling.py [--vok build/cli/vok]
"""

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
SIZES = (20, 100)  # thousands of calls


def program(others, depth, n):
    lines = ["/being/", "s = 0", "i = 0", "d = 0"]
    lines += [f"v{k} = {k}" for k in range(others)]
    lines += ["/def/(add)/v/n/v/m", "    s = s + n"]
    # The loop runs inside the deepest of `depth` nested calls of `down`.
    lines += [
        "/def/(down)/v/k",
        "    d = d + 1",
        f"    if d = {depth}:",
        f"        for({n}):",
        "            for(1000):",
        "                i = i + 1",
        "                def add /n=i/m=k",
        "    else:",
        "        def down /k=d",
        "def down /k=0",
        "print(s)",
    ]
    return "\n".join(lines) + "\n"


def instructions(vok, path):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", vok, "run", str(path)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"{path} failed: {done.stderr.decode(errors='replace')}")
    for line in done.stderr.decode(errors="replace").splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].strip())
    sys.exit("no instruction count from callgrind")


def per_call(vok, folder, others, depth):
    counts = []
    for n in SIZES:
        path = folder / f"calls_{others}_{depth}_{n}.ovk"
        path.write_text(program(others, depth, n), encoding="utf-8")
        counts.append(instructions(vok, path))
    return (counts[1] - counts[0]) / ((SIZES[1] - SIZES[0]) * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vok", default=str(ROOT / "build" / "cli" / "vok"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        print(f"{'other variables':>15}  {'chain depth':>11}  {'Ir per call':>11}")
        for others, depth in ((1, 1), (1000, 1), (1, 200), (1000, 200)):
            print(f"{others:15}  {depth:11}  {per_call(args.vok, folder, others, depth):11.0f}", flush=True)


if __name__ == "__main__":
    main()
