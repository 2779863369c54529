#!/usr/bin/env python3
"""Writes the regression inputs of one fuzz target into a folder: programs that once took
the square of their size to parse, lists that share themselves until their trees are
astronomically large, long searches, numbers beyond 64 bits and library nodes of the
core's own kinds. Generated here rather than kept as files, each at a few hundred KB.

    fuzz/regressions.py <target> <folder>
"""

import sys
from pathlib import Path


def lines(line, n):
    return (line + "\n") * n


def program(body):
    return "/being/\n" + body


# Shapes whose parse once cost the square of their size.
PARSE_SHAPES = {
    "touch_missing": program(lines("a = 1", 20000) + lines("/e/zz/e/", 20000)),
    "touch_after": program(lines("a = 1", 20000) + '/bot/b/txt/"t"/x=0/y=0\n' + lines('/e/b/e/#print("x")', 20000)),
    "else_alone": program(lines("a = 1", 20000) + lines("else:", 20000)),
    "def_params": program("/def/(f)" + "".join("/v/p%d" % i for i in range(40000)) + '#print("x")\n'),
    "call_args": program("def f " + "".join("/a%d=1" % i for i in range(40000)) + "\n"),
}

# Programs whose run once went on for hours, ran out of memory or said the wrong thing.
RUN_CASES = {
    "shared_list_equal": program("a = [1]\nb = [1]\n" + lines("a = [a, a]", 40) + lines("b = [b, b]", 40) +
                                 "if a = b:\n    print(\"same\")\n"),
    "shared_list_text": program("a = [1]\n" + lines("a = [a, a]", 40) + "print(str a)\n"),
    "shared_list_join": program("a = [1]\n" + lines("a = [a, a]", 40) + "b = \"x\" and a\n"),
    "long_search": program('s = "' + "ab" * 60000 + '"\nt = /str/s/about/' + "a" * 20000 + "b\nprint(str t)\n"),
    "big_numbers": program("a = 99999999999999999999999\nfor(99999999999999999999):\n    print(\"x\")\n"
                           "b = [1, 99999999999999999999]\nif 99999999999999999999 = 1:\n    print(\"y\")\n"),
    "library_nodes": program("import kinds\n@FUNC_DEF\n@FUNC_CALL\n@INPUT\n@KEY_READ\n@PRINT\n"
                             "@MOVE name=b\n@STR_LEN\n@ASSIGN name=a\n@BUTTON\n@TOUCH\n@MUSIC action=play\n@\n"),
}

# The long-input parse target takes the parse shapes; the run target the run cases (kept
# small, so that its inputs stay short unless the fuzzer grows them).
TARGETS = {"parse_long": PARSE_SHAPES, "run": RUN_CASES}


def main():
    target, folder = sys.argv[1], Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    for name, text in TARGETS.get(target, {}).items():
        (folder / ("regression_" + name + ".ovk")).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
