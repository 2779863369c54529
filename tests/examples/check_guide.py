#!/usr/bin/env python3
"""Runs every example of the learner's guide and compares its output with the page.

usage: check_guide.py VOK GUIDE.md EXAMPLES_DIR

The guide shows each example as a fenced block whose info string starts with `vok`,
followed (after some prose) by an `output` block, with an optional `input` block in
between for the answers typed into the program's questions:

    ```vok --click hello          words after `vok` are passed on: --click/--touch NAME
    /being/
    ...
    ```
    ```input                      one answer per line (optional)
    小明
    ```
    ```output                     exactly what the console shows
    ...
    ```

The program runs with `vok run --json --no-sleep` from EXAMPLES_DIR (so the libraries
beside the examples are found). What the console shows is the program's printed lines,
then its errors as "[第 n 行] message", then for each click or touch its printed lines and
its error. Every `vok` block must have its `output` block, so nothing in the guide goes
unchecked.
"""

import json
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

TIMEOUT = 60
FENCE = re.compile(r"^```(\S*)(.*)$")


def fenced_blocks(text):
    """(line number, kind, words after the kind, body) for every fenced block, in order."""
    blocks = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        start = i
        body = []
        i += 1
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"line {start + 1}: the block is never closed")
        blocks.append((start + 1, opening.group(1), opening.group(2).strip(), "\n".join(body)))
        i += 1
    return blocks


def examples(blocks):
    """(line, arguments, program, typed answers, expected output) for every `vok` block."""
    found = []
    pending = None
    for line, kind, words, body in blocks:
        if kind == "vok":
            if pending:
                raise SystemExit(f"line {pending[0]}: the example has no output block")
            pending = [line, shlex.split(words), body, ""]
        elif kind == "input" and pending:
            pending[3] = body + "\n"
        elif kind == "output":
            if not pending:
                raise SystemExit(f"line {line}: an output block without an example before it")
            found.append((*pending, body))
            pending = None
    if pending:
        raise SystemExit(f"line {pending[0]}: the example has no output block")
    return found


def diag_line(diag):
    return diag["message"] if diag["line"] <= 0 else f"[第 {diag['line']} 行] {diag['message']}"


def console(report):
    shown = [record["text"] for record in report["output"]]
    shown += [diag_line(diag) for diag in report["errors"]]
    for event in report["events"]:
        shown += [record["text"] for record in event["output"]]
        if event["error"]:
            shown.append(diag_line(event["error"]))
    return "\n".join(shown)


def run_example(vok, folder, args, program, answers):
    with tempfile.NamedTemporaryFile("w", suffix=".ovk", encoding="utf-8", delete=False) as file:
        file.write(program + "\n")
    try:
        proc = subprocess.run([vok, "run", "--json", "--no-sleep", *args, file.name], cwd=folder,
                              input=answers.encode("utf-8"), capture_output=True, timeout=TIMEOUT)
    finally:
        Path(file.name).unlink()
    report = json.loads(proc.stdout.decode("utf-8"))
    return console(report)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    vok = str(Path(sys.argv[1]).resolve())
    guide = Path(sys.argv[2])
    folder = Path(sys.argv[3]).resolve()
    found = examples(fenced_blocks(guide.read_text(encoding="utf-8")))
    if not found:
        sys.exit(f"{guide} shows no examples")
    failures = 0
    for line, args, program, answers, expected in found:
        try:
            shown = run_example(vok, folder, args, program, answers)
        except (subprocess.TimeoutExpired, json.JSONDecodeError, UnicodeDecodeError) as e:
            shown = f"<no report: {e}>"
        if shown == expected:
            print(f"ok   {guide.name}:{line}")
        else:
            failures += 1
            print(f"FAIL {guide.name}:{line}\n--- the page shows\n{expected}\n--- the program printed\n{shown}")
    print(f"{failures} failed" if failures else "all passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
