#!/usr/bin/env python3
"""Long conditions, joins and #-joined lines: time per term at two sizes.

Each shape is one line of a VOK program made of many terms: an `or` chain and an `and`
chain as an if condition, a join in an assignment and in a print, and a #-joined line of
assignments. It runs at a small and a large size; the CPU time of an empty program is
taken off both, and the time per term is printed for each size. Time proportional to the
length shows as about the same time per term at both sizes; a ratio well above 1 means
the work grows faster than the line.

    python3 bench/core/long_lines.py [--vok build/cli/vok] [--sizes 2000 20000] [--rounds 3]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


def or_chain(n):
    terms = " or ".join(f"a = {i}" for i in range(n))
    return f'import vok-if\na = {n - 1}\nif {terms}:\n    print("yes")\n'


def and_chain(n):
    terms = " and ".join("a = 1" for _ in range(n))
    return f'import vok-if\na = 1\nif {terms}:\n    print("yes")\n'


def joins(n):
    parts = " and ".join('"x" and a' for _ in range(n // 2))
    return f"a = 1\nb = {parts}\nprint(/len/b)\nprint({parts})\n"


def hash_group(n):
    return "a = 0\n" + "#".join("a = a + 1" for _ in range(n)) + "\nprint(a)\n"


SHAPES = {"or": or_chain, "and": and_chain, "join": joins, "#": hash_group}


def timed(command):
    """CPU time (user + system) of one run."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit(f"{command} failed with status {status}")
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vok", default=str(ROOT / "build" / "cli" / "vok"))
    parser.add_argument("--sizes", type=int, nargs=2, default=(2000, 20000))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        empty = folder / "empty.ovk"
        empty.write_text("/being/\n", encoding="utf-8")
        base = statistics.median(timed([args.vok, "run", str(empty)]) for _ in range(args.rounds))
        print(f"{'shape':6} {'terms':>7} {'µs/term':>9} {'terms':>7} {'µs/term':>9}   ratio")
        for name, make in SHAPES.items():
            per_term = []
            for n in args.sizes:
                program = folder / f"{n}.ovk"
                program.write_text("/being/\n" + make(n), encoding="utf-8")
                seconds = statistics.median(timed([args.vok, "run", str(program)]) for _ in range(args.rounds))
                per_term.append(max(seconds - base, 0.0) / n * 1e6)
            small, large = args.sizes
            ratio = per_term[1] / per_term[0] if per_term[0] > 0 else float("nan")
            print(f"{name:6} {small:7} {per_term[0]:9.3f} {large:7} {per_term[1]:9.3f}   {ratio:5.2f}", flush=True)


if __name__ == "__main__":
    main()
