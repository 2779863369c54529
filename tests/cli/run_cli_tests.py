#!/usr/bin/env python3
"""Checks the `vok` console host from outside: real programs in, exact results out.

usage: run_cli_tests.py VOK CASES_DIR

Every NAME.ovk in CASES_DIR is run with the settings of NAME.json beside it:

    {"args":   ["run", "--json"],  the command line before the file (this is the default)
     "stdin":  "",                 what standard input holds
     "exit":   0,                  the expected exit status
     "expect": {...},              JSON mode: these keys of the report, compared exactly
     "stdout": "...",              plain mode: the exact standard output
     "stderr": "..."}              plain mode: the exact standard error

Whatever a case expects, every JSON report is also checked for its shape: exactly one
object on stdout, every key present with the right kind of value, and one event entry
per --click/--touch in command-line order.

After the cases come the inputs no case file can hold well: missing and unreadable
files, bytes that are not UTF-8, a 5 MB file of random text, and wrong command lines.
They are generated into a temporary folder with fixed random seeds.
"""

import json
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

TIMEOUT = 120
RUN_KEYS = {"output", "errors", "stage", "moves", "popups", "env", "events"}
STAGE_KEYS = {"name", "text", "text_kind", "x", "y", "color", "image", "hidden", "clickable", "body", "touch"}
EVENT_KEYS = {"name", "kind", "output", "error", "moves", "popups"}
SPEC_KEYS = {"title", "lines", "buttons", "height", "width", "max", "toggle"}
VALUE_KINDS = {"int", "real", "text", "list", "bool"}
GENESIS = "Genesis not found. 找不到创世纪（起源）。 第 1 行必须写 /being/ 作为程序入口"

failures = []


def fail(name, why):
    failures.append(name)
    print(f"FAIL {name}: {why}")


def run_vok(vok, args, stdin=b"", timeout=TIMEOUT):
    return subprocess.run([vok, *args], input=stdin, capture_output=True, timeout=timeout)


# ---------------------------------------------------------------------------------------
# The shape of a report.

class ShapeError(Exception):
    pass


def need(condition, what):
    if not condition:
        raise ShapeError(what)


def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def check_keys(obj, keys, where, optional=frozenset()):
    need(isinstance(obj, dict), f"{where} is not an object: {obj!r}")
    extra = set(obj) - keys - optional
    missing = keys - set(obj)
    need(not extra and not missing, f"{where} keys: missing {sorted(missing)}, unexpected {sorted(extra)}")


def check_list(value, where, check_item):
    need(isinstance(value, list), f"{where} is not a list")
    for i, item in enumerate(value):
        check_item(item, f"{where}[{i}]")


def check_output(item, where):
    check_keys(item, {"text", "color"}, where)
    need(isinstance(item["text"], str), f"{where}.text is not text")
    color = item["color"]
    need(color is None or (is_int(color) and 30 <= color <= 37), f"{where}.color is {color!r}")


def check_dropped(obj, where):
    """Lines left out of a report are counted; the key is there only when some were."""
    if "output_dropped" in obj:
        need(is_int(obj["output_dropped"]) and obj["output_dropped"] >= 1, f"{where}.output_dropped")


def check_diag(item, where):
    check_keys(item, {"line", "message"}, where)
    need(is_int(item["line"]) and isinstance(item["message"], str), f"{where} is {item!r}")
    need(item["line"] == -1 or item["line"] >= 1, f"{where}.line is {item['line']}")


def check_stage(item, where):
    check_keys(item, STAGE_KEYS, where)
    need(all(isinstance(item[k], str) for k in ("name", "text", "text_kind")), f"{where} texts")
    need(item["text_kind"] in ("lit", "var", "interpolate"), f"{where}.text_kind")
    for axis in ("x", "y"):
        v = item[axis]
        need(is_int(v) or (isinstance(v, float) and not v.is_integer()), f"{where}.{axis} is {v!r}")
    need(is_int(item["color"]), f"{where}.color")
    need(item["image"] is None or isinstance(item["image"], str), f"{where}.image")
    need(isinstance(item["hidden"], bool) and isinstance(item["clickable"], bool), f"{where} switches")
    need(is_int(item["body"]) and is_int(item["touch"]), f"{where} body counts")


def check_move(item, where):
    check_keys(item, {"name", "x", "y", "smooth"}, where, optional={"duration"})
    need(isinstance(item["smooth"], bool) and is_int(item["x"]) and is_int(item["y"]), f"{where} is {item!r}")
    # A slide always says how long it takes; a relative move carries no duration at all.
    need(("duration" in item) == item["smooth"], f"{where}: duration key does not match smooth")
    if "duration" in item:
        need(item["duration"] is None or isinstance(item["duration"], float), f"{where}.duration")


def check_popup(item, where):
    need(isinstance(item, dict) and item.get("action") in ("open", "die"), f"{where}.action")
    if item["action"] == "die":
        check_keys(item, {"action"}, where)
        return
    check_keys(item, {"action", "spec"}, where)
    spec = item["spec"]
    check_keys(spec, SPEC_KEYS, f"{where}.spec", optional={"click_default"})
    for line in spec["lines"]:
        check_keys(line, {"text", "kind"}, f"{where}.spec.lines")
        need(line["kind"] in ("txt", "txt2"), f"{where}.spec.lines kind")
    for button in spec["buttons"]:
        check_keys(button, {"text", "click"}, f"{where}.spec.buttons")
    for k in ("height", "width"):
        need(spec[k] is None or is_int(spec[k]), f"{where}.spec.{k}")
    need(is_int(spec["max"]), f"{where}.spec.max")
    if spec["toggle"] is not None:
        check_keys(spec["toggle"], {"hide", "show"}, f"{where}.spec.toggle")


def check_env(env):
    need(isinstance(env, dict), "env is not an object")
    need(list(env) == sorted(env), "env names are not in order")
    for name, entry in env.items():
        check_keys(entry, {"type", "text"}, f"env.{name}")
        need(entry["type"] in VALUE_KINDS and isinstance(entry["text"], str), f"env.{name} is {entry!r}")
    for hidden in ("__buttons__", "__funcs__", "_print_cb", "_input_cb"):
        need(hidden not in env, f"env shows {hidden}")


def requested_events(args):
    """The (name, kind) pairs that --click/--touch ask for, in command-line order."""
    events = []
    i = 0
    while i < len(args):
        arg = args[i]
        for kind in ("click", "touch"):
            if arg == f"--{kind}":
                events.append((args[i + 1], kind))
                i += 1
            elif arg.startswith(f"--{kind}="):
                events.append((arg.split("=", 1)[1], kind))
        i += 1
    return events


def check_run_report(report, args):
    check_keys(report, RUN_KEYS, "report", optional={"output_dropped"})
    check_list(report["output"], "output", check_output)
    check_dropped(report, "report")
    check_list(report["errors"], "errors", check_diag)
    check_list(report["stage"], "stage", check_stage)
    check_list(report["moves"], "moves", check_move)
    check_list(report["popups"], "popups", check_popup)
    check_env(report["env"])
    events = report["events"]
    need(isinstance(events, list), "events is not a list")
    want = requested_events(args)
    need([(e.get("name"), e.get("kind")) for e in events] == want, f"events {events!r} for requests {want!r}")
    for i, event in enumerate(events):
        where = f"events[{i}]"
        check_keys(event, EVENT_KEYS, where, optional={"output_dropped"})
        check_list(event["output"], f"{where}.output", check_output)
        check_dropped(event, where)
        if event["error"] is not None:
            check_diag(event["error"], f"{where}.error")
        check_list(event["moves"], f"{where}.moves", check_move)
        check_list(event["popups"], f"{where}.popups", check_popup)


def read_report(proc, args):
    """The one JSON object on stdout, its shape checked; ShapeError when it is not one."""
    try:
        report = json.loads(proc.stdout.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise ShapeError(f"stdout is not one JSON object ({e}): {proc.stdout[:300]!r}; "
                         f"stderr: {proc.stderr[:300]!r}")
    if args[0] == "check":
        check_keys(report, {"errors"}, "check report")
        check_list(report["errors"], "errors", check_diag)
    else:
        check_run_report(report, args)
    return report


def exit_problem(proc, want):
    if proc.returncode < 0:
        return f"killed by signal {-proc.returncode}; stderr: {proc.stderr[-500:]!r}"
    if proc.returncode != want:
        return f"exit {proc.returncode}, expected {want}; stderr: {proc.stderr[-500:]!r}"
    return None


# ---------------------------------------------------------------------------------------
# Case files.

def run_case(vok, program):
    name = program.stem
    settings = json.loads(program.with_suffix(".json").read_text(encoding="utf-8"))
    args = settings.get("args", ["run", "--json"])
    try:
        # A case may bound its run time, e.g. to show that --no-sleep skips the pauses.
        proc = run_vok(vok, [*args, str(program)], settings.get("stdin", "").encode("utf-8"),
                       timeout=settings.get("timeout", TIMEOUT))
    except subprocess.TimeoutExpired:
        return fail(name, f"took longer than {settings.get('timeout', TIMEOUT)} s")
    problem = exit_problem(proc, settings["exit"])
    if problem:
        return fail(name, problem)
    for stream in ("stdout", "stderr"):
        if stream in settings:
            got = getattr(proc, stream).decode("utf-8", errors="replace")
            if got != settings[stream]:
                return fail(name, f"{stream} {got!r}, expected {settings[stream]!r}")
    if "--json" in args:
        try:
            report = read_report(proc, args)
        except ShapeError as e:
            return fail(name, str(e))
        for key, want in settings.get("expect", {}).items():
            if report.get(key) != want:
                return fail(name, f'"{key}" is {json.dumps(report.get(key), ensure_ascii=False)}, '
                                  f"expected {json.dumps(want, ensure_ascii=False)}")
    print(f"ok   {name}")


# ---------------------------------------------------------------------------------------
# Generated inputs.

def random_text(seed, size):
    """Text made of the language's own pieces in random order, so that it reaches deep into
    the parser (comments, quotes, joined lines, popup markers) instead of failing at once."""
    pieces = ["print(", ")", '"', "'", "^", "#", "←", " and ", "c=31", "/bot/", "/p/", "/txt/", "/h/",
              "/m/", "{pop}", "<ti>", "if ", "for(", "else:", "wait(", "/def/", "=", "/str/", "/len/",
              "你好", "按钮", "x", "y1", "007", "3.5", " ", "    ", "\t", "\n", "\n", "\n", "\r\n"]
    rng = random.Random(seed)
    out = []
    total = 0
    while total < size:
        piece = rng.choice(pieces)
        out.append(piece)
        total += len(piece.encode("utf-8"))
    return "".join(out)


def expect_exit(name, proc, want, stderr_has=()):
    problem = exit_problem(proc, want)
    if problem:
        return fail(name, problem)
    err = proc.stderr.decode("utf-8", errors="replace")
    for text in stderr_has:
        if text not in err:
            return fail(name, f"stderr {err[:300]!r} does not mention {text!r}")
    if want == 2 and proc.stdout:
        return fail(name, f"stdout is not empty: {proc.stdout[:200]!r}")
    print(f"ok   {name}")


def file_problems(vok, tmp):
    missing = tmp / "no_such_program.ovk"
    binary = tmp / "binary.ovk"
    binary.write_bytes(random.Random(7).randbytes(64 * 1024))
    broken = tmp / "broken_line3.ovk"
    broken.write_bytes('/being/\nprint("a")\nprint("\xff")\n'.encode("latin-1"))
    for command in ("run", "check"):
        expect_exit(f"{command}_missing_file", run_vok(vok, [command, str(missing)]), 2, [str(missing)])
        expect_exit(f"{command}_folder_as_file", run_vok(vok, [command, str(tmp)]), 2, [str(tmp)])
        expect_exit(f"{command}_binary_file", run_vok(vok, [command, "--json", str(binary)]), 2, ["UTF-8"])
        expect_exit(f"{command}_not_utf8_names_line", run_vok(vok, [command, str(broken)]), 2,
                    ["UTF-8", "line 3"])


def control_characters(vok, tmp):
    """Bytes that are UTF-8 but not printable must survive the JSON report unchanged."""
    name = "json_escapes_control_characters"
    text = 'nul\x00 tab\t esc\x1b bell\x07 back\\slash del\x7f 中文'
    program = tmp / "control.ovk"
    program.write_bytes(f'/being/\nprint("{text}")\n{text}\n'.encode("utf-8"))
    proc = run_vok(vok, ["run", "--json", str(program)])
    if exit_problem(proc, 1):
        return fail(name, exit_problem(proc, 1))
    try:
        report = read_report(proc, ["run", "--json"])
    except ShapeError as e:
        return fail(name, str(e))
    if b"\x00" in proc.stdout or b"\x1b" in proc.stdout:
        return fail(name, "raw control characters on stdout")
    errors = report["errors"]
    if len(errors) != 1 or errors[0]["line"] != 3 or not errors[0]["message"].endswith(text):
        return fail(name, f"errors {errors!r}")
    print(f"ok   {name}")


def big_random_file(vok, tmp):
    size = 5 * 1024 * 1024
    body = random_text(20240601, size)
    without_entry = tmp / "random_5mb.ovk"
    without_entry.write_text("x" + body, encoding="utf-8")
    with_entry = tmp / "random_5mb_being.ovk"
    with_entry.write_text("/being/\n" + body, encoding="utf-8")
    line_count = ("/being/\n" + body).count("\n") + 1

    name = "random_5mb_without_being"
    proc = run_vok(vok, ["run", "--json", str(without_entry)])
    if exit_problem(proc, 1):
        return fail(name, exit_problem(proc, 1))
    report = read_report(proc, ["run", "--json"])
    if report["errors"] != [{"line": 1, "message": GENESIS}] or report["output"] or report["env"]:
        return fail(name, f"errors {report['errors'][:3]!r}")
    print(f"ok   {name}")

    name = "random_5mb_after_being"
    try:
        proc = run_vok(vok, ["run", "--json", str(with_entry)])
        report = read_report(proc, ["run", "--json"])
    except (subprocess.TimeoutExpired, ShapeError) as e:
        return fail(name, str(e)[:300])
    if exit_problem(proc, 1):
        return fail(name, exit_problem(proc, 1))
    lines = [e["line"] for e in report["errors"]]
    # All or nothing: the program does not run, and every diagnostic names a real line.
    if not lines or lines != sorted(lines) or not all(2 <= n <= line_count for n in lines):
        return fail(name, f"{len(lines)} diagnostics, first {lines[:5]}, last {lines[-5:]}")
    if report["output"] or report["env"] or report["stage"]:
        return fail(name, "a program that did not parse produced results")
    print(f"ok   {name}")


def interrupt(vok, tmp):
    """Ctrl+C in the middle of a run ends it as a user interrupt, a line-less error."""
    name = "ctrl_c_ends_the_run"
    program = tmp / "long.ovk"
    program.write_text("/being/\n" + 'print("tick")\n' * 300000, encoding="utf-8")
    proc = subprocess.Popen([vok, "run", str(program)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = proc.stdout.readline()  # the program is running once it has printed
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=TIMEOUT)
    if first != b"tick\n" or proc.returncode != 1:
        return fail(name, f"first line {first!r}, exit {proc.returncode}")
    if err.decode("utf-8") != "用户中断 (Ctrl+C)\n":
        return fail(name, f"stderr {err[:300]!r}")
    if out.count(b"\n") >= 300000 - 1:
        return fail(name, "the program ran to its end")
    print(f"ok   {name}")


def interrupt_during_wait(vok, tmp):
    """Ctrl+C while the program sleeps in an hour-long wait ends it at once, as a user interrupt."""
    name = "ctrl_c_ends_a_long_wait"
    program = tmp / "sleepy.ovk"
    program.write_text('/being/\nprint("zzz")\nwait(3600)\nprint("awake")\n', encoding="utf-8")
    proc = subprocess.Popen([vok, "run", str(program)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = proc.stdout.readline()
    time.sleep(0.2)  # well inside the wait
    sent = time.monotonic()
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=TIMEOUT)
    elapsed_ms = (time.monotonic() - sent) * 1000
    if first != b"zzz\n" or out != b"" or proc.returncode != 1:
        return fail(name, f"first line {first!r}, rest {out!r}, exit {proc.returncode}")
    if err.decode("utf-8") != "用户中断 (Ctrl+C)\n":
        return fail(name, f"stderr {err[:300]!r}")
    # Not a timing test: an uncut wait would take an hour; the figure is shown for the record.
    print(f"ok   {name} ({elapsed_ms:.0f} ms after the signal)")


def lines_reach_a_pipe_before_input(vok, tmp):
    """Into a pipe, lines printed before an input() come out before the program reads its
    answer, so a reader that answers what it sees is never left waiting."""
    name = "lines_before_input_reach_a_pipe"
    program = tmp / "ask.ovk"
    program.write_text('/being/\nprint("question coming")\nname = input("名字？")\nprint("hi " and name)\n',
                       encoding="utf-8")
    proc = subprocess.Popen([vok, "run", str(program)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    # Should the line stay in the program's buffer, the read below would wait for ever;
    # a timer ends the program then, and the read gets the end of the stream instead.
    killer = threading.Timer(TIMEOUT, proc.kill)
    killer.start()
    try:
        first = proc.stdout.readline()
        prompt = proc.stdout.read(len("名字？".encode("utf-8")))
    finally:
        killer.cancel()
    out, err = proc.communicate(b"bob\n", timeout=TIMEOUT)
    if first != b"question coming\n" or prompt.decode("utf-8", "replace") != "名字？":
        return fail(name, f"first line {first!r}, prompt {prompt!r}")
    if out != b"hi bob\n" or err != b"" or proc.returncode != 0:
        return fail(name, f"rest {out!r}, stderr {err[:200]!r}, exit {proc.returncode}")
    print(f"ok   {name}")


def printing_without_end_in_fixed_memory(vok, tmp):
    """Plain mode keeps no record of the lines it has shown: three million printed lines
    (about 120 MB as records) run within a 64 MiB limit."""
    name = "three_million_lines_within_64_mib"
    program = tmp / "chatty.ovk"
    program.write_text('/being/\nfor(3000):\n    for(1000):\n        print("line of text")\nprint("end")\n',
                       encoding="utf-8")
    proc = subprocess.run([vok, "run", "--memory-limit", "64", str(program)], capture_output=True, timeout=TIMEOUT)
    lines = proc.stdout.split(b"\n")
    if proc.returncode != 0 or proc.stderr != b"":
        return fail(name, f"exit {proc.returncode}, stderr {proc.stderr[:300]!r}")
    if len(lines) != 3000002 or lines[0] != b"line of text" or lines[-2:] != [b"end", b""]:
        return fail(name, f"{len(lines)} pieces, first {lines[0]!r}, last {lines[-2:]!r}")
    print(f"ok   {name}")


def json_report_keeps_bounded_output(vok, tmp):
    """A report writes the lines of a run and its events only until they take a quarter of
    the memory limit, and counts the rest: at 64 MiB about 370,000 "hello" lines (45 bytes
    each as records) of half a million, and none of the event's."""
    name = "json_report_keeps_bounded_output"
    program = tmp / "hello_many.ovk"
    program.write_text('/being/\nfor(10000):\n    for(50):\n        print("hello")\nprint("end")\n'
                       '/bot/again/txt/"x"/x=0/y=0\n    for(10):\n        print("again")\n', encoding="utf-8")
    args = ["run", "--json", "--memory-limit", "64", "--click", "again"]
    proc = run_vok(vok, [*args, str(program)])
    problem = exit_problem(proc, 0)
    if problem:
        return fail(name, problem)
    report = read_report(proc, args)
    kept, dropped = report["output"], report.get("output_dropped", 0)
    if report["errors"] or not 300000 <= len(kept) <= 450000 or len(kept) + dropped != 500001:
        return fail(name, f"errors {report['errors']!r}, {len(kept)} kept, {dropped} dropped")
    if any(line != {"text": "hello", "color": None} for line in kept):
        return fail(name, "a kept line is not one of the first ones printed")
    event = report["events"][0]
    if event["output"] or event.get("output_dropped") != 10:
        return fail(name, f"event kept {len(event['output'])}, dropped {event.get('output_dropped')}")
    print(f"ok   {name}")


def library_print_keeps_report_whole(vok, tmp):
    """A user library's own print() in JSON mode goes to stderr; stdout holds the report alone."""
    name = "library_print_goes_to_stderr_in_json_mode"
    folder = tmp / "noisy"
    (folder / "lib").mkdir(parents=True)
    (folder / "lib" / "noisy.py").write_text(
        "import sys\n"
        "def parse_line(text, line, sm):\n"
        "    if text != 'noisy':\n"
        "        return None, None\n"
        "    return {'type': 'NOISY'}, None\n"
        "def execute(node, env, registry, moves, output=None):\n"
        "    print('chatter from the library')\n"
        "    sys.stdout.flush()\n"
        "    return None\n",
        encoding="utf-8")
    program = folder / "noisy.ovk"
    program.write_text('/being/\nimport noisy\nnoisy\nprint("done")\n', encoding="utf-8")
    command = [str(Path(vok).resolve()), "run", "--json", str(program)]
    proc = subprocess.run(command, cwd=folder, capture_output=True, timeout=TIMEOUT)
    try:
        report = json.loads(proc.stdout.decode("utf-8"))
    except ValueError as e:
        return fail(name, f"stdout is not one JSON object: {proc.stdout[:200]!r} ({e})")
    if proc.returncode != 0 or report["errors"] or [o["text"] for o in report["output"]] != ["done"]:
        return fail(name, f"exit {proc.returncode}, report {str(report)[:300]}")
    # (A sanitizer build may append its own summary after the library's line.)
    if not proc.stderr.decode("utf-8").startswith("chatter from the library\n"):
        return fail(name, f"stderr {proc.stderr[:300]!r}")
    print(f"ok   {name}")


def library_folder(tmp, folder_name, library, execute_body):
    """A folder with lib/<library>.py whose statement `go` runs the given execute body, and
    go.ovk, a program that imports it, runs `go` and then prints "after"."""
    folder = tmp / folder_name
    (folder / "lib").mkdir(parents=True)
    (folder / "lib" / f"{library}.py").write_text(
        "import os, sys, ctypes\n"
        "def parse_line(text, line, sm):\n"
        "    return ({'type': 'GO'} if text == 'go' else None), None\n"
        "def execute(node, env, registry, moves, output=None):\n"
        + "".join(f"    {line}\n" for line in execute_body),
        encoding="utf-8")
    program = folder / "go.ovk"
    program.write_text(f'/being/\nimport {library}\ngo\nprint("after")\n', encoding="utf-8")
    return folder, program


def interrupt_in_library(vok, tmp):
    """Ctrl+C while a user library's execute loops for ever ends the run as a user interrupt."""
    name = "ctrl_c_ends_an_endless_library_execute"
    folder, program = library_folder(tmp, "spinner", "spinner", [
        "os.write(1, b'spinning\\n')", "while True:", "    pass"])
    proc = subprocess.Popen([str(Path(vok).resolve()), "run", str(program)], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    killer = threading.Timer(TIMEOUT, proc.kill)
    killer.start()
    try:
        first = proc.stdout.readline()
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=TIMEOUT)
    finally:
        killer.cancel()
    elapsed_ms = (time.monotonic() - sent) * 1000
    if first != b"spinning\n" or out != b"" or proc.returncode != 1:
        return fail(name, f"first line {first!r}, rest {out!r}, exit {proc.returncode}")
    # A sanitizer build may add its own report after the message.
    if not err.decode("utf-8").startswith("用户中断 (Ctrl+C)\n"):
        return fail(name, f"stderr {err[:300]!r}")
    # Not a timing test: an uninterrupted library never ends; the figure is for the record.
    print(f"ok   {name} ({elapsed_ms:.0f} ms after the signal)")


def library_ending_the_process(vok, tmp):
    """A library that tries to end the process: os._exit and its kin end the run with an
    error and the report is still written; an exit the core cannot catch (a C library's
    exit) still gives a failing status and says why on stderr."""
    refused = "会关掉整个 VOK，语法库里不能用"
    cases = [
        ("os_exit_zero", ["os._exit(0)"], "SystemExit: os._exit(0) " + refused),
        ("os_abort", ["os.abort()"], "SystemExit: os.abort() " + refused),
        ("os_execv", ["os.execv('/bin/true', ['true'])"], "SystemExit: os.execv('/bin/true', ['true']) " + refused),
    ]
    for case, body, message in cases:
        name = f"library_{case}_ends_the_run_with_a_report"
        folder, program = library_folder(tmp, f"quit_{case}", "quitter", body)
        proc = subprocess.run([str(Path(vok).resolve()), "run", "--json", str(program)], cwd=folder,
                              capture_output=True, timeout=TIMEOUT)
        problem = exit_problem(proc, 1)
        if problem:
            fail(name, problem)
            continue
        report = read_report(proc, ["run", "--json"])
        want = [{"line": -1, "message": "Signal unknown. 未知信号（这是啥？）。 运行时错误: " + message}]
        if report["errors"] != want or report["output"] != []:
            fail(name, f"errors {report['errors']}, output {report['output']}")
            continue
        print(f"ok   {name}")

    name = "library_c_exit_fails_the_run_and_says_why"
    folder, program = library_folder(tmp, "quit_c_exit", "quitter", ["ctypes.CDLL(None).exit(0)"])
    for args in (["run", "--json"], ["run"]):
        proc = subprocess.run([str(Path(vok).resolve()), *args, str(program)], cwd=folder,
                              capture_output=True, timeout=TIMEOUT)
        if proc.returncode != 1 or b"after" in proc.stdout:
            return fail(name, f"{args}: exit {proc.returncode}, stdout {proc.stdout[:200]!r}")
        if "语法库在程序运行时结束了进程" not in proc.stderr.decode("utf-8", "replace"):
            return fail(name, f"{args}: stderr {proc.stderr[:300]!r}")
    print(f"ok   {name}")


def library_colours_and_deep_lists(vok, tmp):
    """A library's record in colour 99 is refused in both modes; a list it nests 100,000
    deep reaches the JSON report whole."""
    name = "library_colour_refused_and_deep_list_reported"
    folder = tmp / "painter"
    (folder / "lib").mkdir(parents=True)
    (folder / "lib" / "painter.py").write_text(
        "def parse_line(text, line, sm):\n"
        "    return ({'type': text.upper()} if text in ('deep', 'paint') else None), None\n"
        "def execute(node, env, registry, moves, output):\n"
        "    if node.type == 'DEEP':\n"
        "        deep = []\n"
        "        for _ in range(100000):\n"
        "            deep = [deep]\n"
        "        env['deep'] = deep\n"
        "    else:\n"
        "        output.append(('painted', 99))\n",
        encoding="utf-8")
    program = folder / "painter.ovk"
    program.write_text('/being/\nimport painter\ndeep\nprint("ok") c=32\npaint\nprint("never")\n', encoding="utf-8")
    refused = ("Signal unknown. 未知信号（这是啥？）。 运行时错误: ValueError: "
               "色号 99 超出范围（可用 30-37）: color 99 is not one of the codes 30 to 37")
    deep_text = "[" * 100001 + "]" * 100001

    vok = str(Path(vok).resolve())
    proc = subprocess.run([vok, "run", "--json", str(program)], cwd=folder, capture_output=True, timeout=TIMEOUT)
    try:
        report = read_report(proc, ["run", "--json"])
    except (ValueError, ShapeError) as e:
        return fail(name, f"--json: {e}: {proc.stdout[:200]!r}")
    got = (proc.returncode, report["output"], report["errors"], report["env"].get("deep"))
    want = (1, [{"text": "ok", "color": 32}], [{"line": -1, "message": refused}], {"type": "list", "text": deep_text})
    if got != want:
        return fail(name, f"--json gave {str(got)[:400]}")

    proc = subprocess.run([vok, "run", "--color=always", str(program)], cwd=folder, capture_output=True,
                          timeout=TIMEOUT)
    # (A sanitizer build may append its own summary after the message.)
    got = (proc.returncode, proc.stdout.decode("utf-8"), proc.stderr.decode("utf-8")[:len(refused) + 1])
    want = (1, "\x1b[32mok\x1b[0m\n", refused + "\n")
    if got != want:
        return fail(name, f"plain mode gave {got!r}")
    print(f"ok   {name}")


USAGE_CASES = [
    ("no_arguments", []),
    ("unknown_command", ["go", "{file}"]),
    ("run_without_file", ["run"]),
    ("two_files", ["run", "{file}", "{file}"]),
    ("unknown_option", ["run", "--fast", "{file}"]),
    ("bad_color_word", ["run", "--color=sometimes", "{file}"]),
    ("click_without_name", ["run", "{file}", "--click"]),
    ("memory_limit_zero", ["run", "--memory-limit", "0", "{file}"]),
    ("memory_limit_not_a_number", ["run", "--memory-limit=lots", "{file}"]),
    ("check_takes_no_memory_limit", ["check", "--memory-limit", "64", "{file}"]),
    ("check_takes_no_events", ["check", "--touch", "a", "{file}"]),
    ("check_takes_no_no_sleep", ["check", "--no-sleep", "{file}"]),
]


def usage_problems(vok, tmp):
    program = tmp / "fine.ovk"
    program.write_text('/being/\nprint("fine")\n', encoding="utf-8")
    for name, args in USAGE_CASES:
        args = [a.replace("{file}", str(program)) for a in args]
        expect_exit(f"usage_{name}", run_vok(vok, args), 2, ["usage:"])
    proc = run_vok(vok, ["--help"])
    if proc.returncode != 0 or b"vok run" not in proc.stdout:
        fail("help", f"exit {proc.returncode}, stdout {proc.stdout[:200]!r}")
    else:
        print("ok   help")


def hello_example(vok):
    name = "example_hello"
    hello = Path(__file__).resolve().parents[2] / "examples" / "hello.ovk"
    proc = run_vok(vok, ["run", "--json", str(hello)])
    if exit_problem(proc, 0):
        return fail(name, exit_problem(proc, 0))
    report = read_report(proc, ["run", "--json"])
    colours = [r["color"] for r in report["output"]]
    if len(colours) < 2 or all(c is None for c in colours):
        return fail(name, f"output {report['output']!r}: expected several lines, one of them coloured")
    print(f"ok   {name}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    vok, cases = sys.argv[1], Path(sys.argv[2])
    programs = sorted(cases.glob("*.ovk"))
    if not programs:
        sys.exit(f"no .ovk cases in {cases}")
    for program in programs:
        try:
            run_case(vok, program)
        except subprocess.TimeoutExpired:
            fail(program.stem, f"no answer within {TIMEOUT} s")
    with tempfile.TemporaryDirectory(prefix="vok_cli_") as tmp:
        tmp = Path(tmp)
        for check in (file_problems, control_characters, usage_problems, interrupt, interrupt_during_wait,
                      lines_reach_a_pipe_before_input, printing_without_end_in_fixed_memory,
                      json_report_keeps_bounded_output,
                      library_print_keeps_report_whole, library_colours_and_deep_lists, big_random_file,
                      interrupt_in_library, library_ending_the_process):
            try:
                check(vok, tmp)
            except (subprocess.TimeoutExpired, ShapeError) as e:
                fail(check.__name__, str(e)[:300])
    try:
        hello_example(vok)
    except (subprocess.TimeoutExpired, ShapeError) as e:
        fail("example_hello", str(e)[:300])
    print(f"{len(failures)} failed" if failures else "all passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
