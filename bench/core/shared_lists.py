#!/usr/bin/env python3
"""Lists shared many times over: `a = [a, a]` doubled 20 and 40 times, then compared with an
equal list made apart and joined into a text. The work should follow the number of
distinct lists (21 or 41), not the 2^20 or 2^40 elements the bracket form writes out. At
40 doublings the join is refused with the memory message; the run then ends with status 1.

    python3 bench/core/shared_lists.py [--vok build/cli/vok] [--rounds 5]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent

PROGRAM = """/being/
a = [1]
b = [1]
for({N}):
    a = [a, a]
    b = [b, b]
for(1000):
    if a = b:
        i = 1
s = "x" and a
print("joined")
"""


def cpu_seconds(command):
    """CPU time (user + system) of one run and its exit status."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vok", default=str(ROOT / "build/cli/vok"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        for n in (20, 40):
            path = Path(folder) / f"shared_{n}.ovk"
            path.write_text(PROGRAM.replace("{N}", str(n)), encoding="utf-8")
            runs = [cpu_seconds([args.vok, "run", "--memory-limit", "256", str(path)]) for _ in range(args.rounds)]
            times = sorted(t for t, _ in runs)
            statuses = sorted({s for _, s in runs})
            print(f"{n} doublings: 1000 comparisons and a join, CPU {times[0] * 1000:.1f} / "
                  f"{statistics.median(times) * 1000:.1f} / {times[-1] * 1000:.1f} ms (min / median / max), "
                  f"exit status {statuses}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
