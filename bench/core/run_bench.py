#!/usr/bin/env python3
"""The interpreter core against CPython, workload by workload.

Each workload is a VOK program (<name>.ovk) and its Python twin (<name>.py) doing the same
work, with {N} standing for the size. Both run at a small and a large size, alternating, and
the cost of one operation is the difference of the two CPU times divided by the difference of
the operation counts, so start-up cancels out. Printed: VOK / CPython per operation, as the
minimum, median and maximum over the rounds; then the parse time of a 10,000-line program
and the peak memory of a list of a million numbers.

With --count, each workload instead runs once per size under valgrind's callgrind, at smaller
sizes, and the instructions of one operation are the difference of the two counts divided
by the difference of the operation counts: a figure no load on the machine moves.

    python3 bench/core/run_bench.py [--vok build/cli/vok] [--parse-bench build/bench/core/vok_parse_bench] [--python /usr/bin/python3] [--rounds 5]
    python3 bench/core/run_bench.py --count [--only loops call]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent

# name: (small N, large N, operations per unit of N, what one operation is)
# The large sizes make each VOK run last a few tenths of a second: the kernel counts CPU
# time in ticks of up to 10 ms, and a start-up varies by a few milliseconds, so shorter
# runs move the figure by half.
WORKLOADS = {
    "loops": (200, 10000, 1000, "a = a + 1 and an if a = 500 test, in nested counted loops"),
    "call": (40, 2000, 1000, "a /def/ call with one parameter, a list append and a sum"),
    "until": (200, 10000, 1000, "a loop-until pass with i = i + 1, /str/s/b/ and /str/s/s/"),
    "prints": (100, 5000, 1000, "one printed line, to a pipe"),
    "joins": (100, 5000, 1000, 'a join t = "x" and i, appended to a list with /str/l/and/t'),
    "params": (40, 2000, 1000, "a /def/ call with two parameters whose body sets a list element"),
}

# The sizes of the instruction counts: callgrind runs a program some fifty times slower,
# and the counts do not need long runs to be steady.
COUNT_SIZES = {"loops": (20, 200), "call": (20, 200), "until": (20, 200), "prints": (20, 200),
               "joins": (20, 200), "params": (20, 200)}


def program_text(name, suffix, n):
    return (HERE / f"{name}{suffix}").read_text(encoding="utf-8").replace("{N}", str(n))


# Both programs write to the pipe as they do by default: a PYTHONUNBUFFERED left in the
# caller's environment would make Python write every line on its own.
PLAIN_ENV = {k: v for k, v in os.environ.items() if k not in ("PYTHONUNBUFFERED", "PYTHONIOENCODING")}


def timed_run(command):
    """CPU time (user + system) of one run, its output read from a pipe. CPU time rather
    than wall time, so that other work on a shared machine does not count; fails loudly on
    a non-zero exit."""
    with tempfile.TemporaryFile() as errors:
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, env=PLAIN_ENV)
        while proc.stdout.read(1 << 16):
            pass
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = status
        if status != 0:
            errors.seek(0)
            sys.exit(f"{command} failed: {errors.read().decode(errors='replace')}")
    return usage.ru_utime + usage.ru_stime


def peak_rss_kib(command):
    """The peak resident memory of one run, as the kernel counted it."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=PLAIN_ENV)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit(f"{command} failed with status {status}")
    return usage.ru_maxrss


def spread(values):
    return min(values), statistics.median(values), max(values)


def write_programs(folder, name, sizes):
    paths = {}
    for n in sizes:
        for suffix in (".ovk", ".py"):
            path = folder / f"{name}_{n}{suffix}"
            path.write_text(program_text(name, suffix, n), encoding="utf-8")
            paths[(n, suffix)] = path
    return paths


def bench_workload(folder, name, args):
    small, large, per_n, _ = WORKLOADS[name]
    paths = write_programs(folder, name, (small, large))
    commands = {
        ".ovk": lambda n: [args.vok, "run", "--color=never", str(paths[(n, ".ovk")])],
        ".py": lambda n: [args.python, str(paths[(n, ".py")])],
    }
    ratios, vok_ns, py_ns = [], [], []
    ops = (large - small) * per_n
    for _ in range(args.rounds):
        times = {}
        for n in (small, large):
            for suffix in (".ovk", ".py"):
                times[(n, suffix)] = timed_run(commands[suffix](n))
        v = (times[(large, ".ovk")] - times[(small, ".ovk")]) / ops
        p = (times[(large, ".py")] - times[(small, ".py")]) / ops
        vok_ns.append(v * 1e9)
        py_ns.append(p * 1e9)
        ratios.append(v / p)
    return spread(ratios), statistics.median(vok_ns), statistics.median(py_ns)


def instructions(command):
    """The instructions one run executes, as callgrind counts them (its output file is
    thrown away; the total is read from the summary on standard error)."""
    counted = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command
    done = subprocess.run(counted, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=PLAIN_ENV)
    if done.returncode != 0:
        sys.exit(f"{command} failed under callgrind: {done.stderr.decode(errors='replace')}")
    for line in done.stderr.decode(errors="replace").splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].strip())
    sys.exit(f"no instruction count from callgrind for {command}")


def count_workload(folder, name, args):
    small, large = COUNT_SIZES[name]
    per_n = WORKLOADS[name][2]
    paths = write_programs(folder, name, (small, large))
    commands = {
        ".ovk": lambda n: [args.vok, "run", "--color=never", str(paths[(n, ".ovk")])],
        ".py": lambda n: [args.python, str(paths[(n, ".py")])],
    }
    ops = (large - small) * per_n
    per_op = {}
    for suffix in (".ovk", ".py"):
        per_op[suffix] = (instructions(commands[suffix](large)) - instructions(commands[suffix](small))) / ops
    return per_op[".ovk"] / per_op[".py"], per_op[".ovk"], per_op[".py"]


# A program of many ordinary lines, each line different: assignments, prints, joined
# prints, conditions and counted loops with indented bodies, string commands, waits.
def parse_program(lines):
    out = ["/being/"]
    i = 0
    while len(out) < lines:
        k = i % 8
        if k == 0:
            out.append(f"a{i} = {i}")
        elif k == 1:
            out.append(f'print("line {i}") c=32')
        elif k == 2:
            out.append(f"if a{i - 2} = {i}:")
            out.append(f'    print(a{i - 2} and " is " and a{i - 2})')
        elif k == 3:
            out.append(f"for({i % 100 + 1}):")
            out.append(f"    a{i - 3} = a{i - 3} + 1")
        elif k == 4:
            out.append(f'w{i} = "word {i}"')
        elif k == 5:
            out.append(f"/str/w{i - 1}/b/")
        elif k == 6:
            out.append(f"print(str w{i - 2})")
        else:
            out.append(f"b{i} = a{i - 7} - 2  ^a comment^")
        i += 1
    return "\n".join(out[:lines]) + "\n"


def bench_parse(folder, args):
    path = folder / "parse_10000.ovk"
    path.write_text(parse_program(10000), encoding="utf-8")
    done = subprocess.run([args.parse_bench, str(path), str(args.rounds * 10)], stdout=subprocess.PIPE, check=True)
    best, median, _ = done.stdout.decode().split()
    return float(best), float(median)


def bench_memory(folder, args):
    paths = write_programs(folder, "million", (100,))
    empty = write_programs(folder, "million", (0,))
    vok = peak_rss_kib([args.vok, "run", str(paths[(100, ".ovk")])])
    vok_base = peak_rss_kib([args.vok, "run", str(empty[(0, ".ovk")])])
    py = peak_rss_kib([args.python, str(paths[(100, ".py")])])
    py_base = peak_rss_kib([args.python, str(empty[(0, ".py")])])
    return vok, vok - vok_base, py, py - py_base


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vok", default=str(ROOT / "build" / "cli" / "vok"))
    parser.add_argument("--parse-bench", default=str(ROOT / "build" / "bench" / "core" / "vok_parse_bench"))
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", nargs="*", help="workload names (default: all, parse and memory)")
    parser.add_argument("--count", action="store_true", help="instructions per operation under callgrind")
    args = parser.parse_args()
    if args.count:
        count_main(args)
        return
    wanted = set(args.only or list(WORKLOADS) + ["parse", "memory"])

    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        print(f"{'workload':8}  {'VOK/CPython per op  min / median / max':40}  {'VOK ns':>8}  {'Py ns':>8}")
        for name in WORKLOADS:
            if name in wanted:
                (lo, mid, hi), v, p = bench_workload(folder, name, args)
                print(f"{name:8}  {lo:10.2f} / {mid:6.2f} / {hi:6.2f}{'':18}  {v:8.1f}  {p:8.1f}", flush=True)
        if "parse" in wanted:
            best, median = bench_parse(folder, args)
            print(f"parse of a 10,000-line program: {best:.1f} ms best, {median:.1f} ms median", flush=True)
        if "memory" in wanted:
            vok, vok_delta, py, py_delta = bench_memory(folder, args)
            print(f"list of a million numbers, peak RSS: VOK {vok / 1024:.1f} MiB (+{vok_delta / 1024:.1f} over an "
                  f"empty run), CPython {py / 1024:.1f} MiB (+{py_delta / 1024:.1f})", flush=True)


def count_main(args):
    wanted = [name for name in WORKLOADS if name in set(args.only or WORKLOADS)]
    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        print(f"{'workload':8}  {'VOK/CPython instructions per op':32}  {'VOK Ir':>8}  {'Py Ir':>8}")
        for name in wanted:
            ratio, v, p = count_workload(folder, name, args)
            print(f"{name:8}  {ratio:10.2f}{'':22}  {v:8.0f}  {p:8.0f}", flush=True)


if __name__ == "__main__":
    main()
