#!/usr/bin/env python3
"""Runs every example program through `vok run --json` and checks that it ends clean.

usage: check_examples.py VOK EXAMPLES_DIR

Each example runs from its own folder (so `import shout` finds examples/lib) with pauses
skipped. The runs below also click and touch the stage objects, answer the input questions
and compare what was printed, line by line, with what a child should see. An example that
no run below names is still run once on its own and must end without errors, so a new
example cannot slip in unchecked.
"""

import json
import re
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

TIMEOUT = 60


@dataclass
class Run:
    file: str
    events: list = field(default_factory=list)  # ("click" | "touch", name), in order
    stdin: str = ""
    # Every printed line, the program's first and then each event's; a compiled pattern
    # stands for a line whose text is left to chance (a dice roll). None: not compared.
    output: list = None
    check: object = None  # a function of the report giving a complaint or None


def stage_of(report):
    return {item["name"]: item for item in report["stage"]}


def coin_hidden_and_trophy_shown(report):
    stage = stage_of(report)
    if not stage["coin"]["hidden"] or stage["win"]["hidden"]:
        return f"coin hidden {stage['coin']['hidden']}, trophy hidden {stage['win']['hidden']}"
    return None


def trophy_hidden_at_start(report):
    return None if stage_of(report)["win"]["hidden"] else "the trophy shows before the game is won"


def cat_walks_to_the_fish(report):
    steps = [event["moves"] for event in report["events"] if event["name"] == "go"]
    want = [[{"name": "cat", "x": x, "y": 0, "smooth": True, "duration": 0.5}] for x in (-120, -60, 0, 60, 120)]
    if steps != want:
        return f"moves of the go clicks: {steps}"
    if stage_of(report)["fish"]["hidden"]:
        return "the fish stays hidden after 'again'"
    return None


def popup_titles(*titles):
    def check(report):
        got = [p["spec"]["title"] for p in report["popups"] if p["action"] == "open"]
        return None if got == list(titles) else f"popup titles {got}"
    return check


RUNS = [
    Run("hello.ovk", output=["你好，VOK！", "Hello, VOK!", "今天也要开心地写代码 :)", "2024", "当前 VOK 版本：1.2"]),
    Run("colours.ovk", output=["30 黑色（在黑色背景上可能看不清）", "31 红色", "32 绿色", "33 黄色", "34 蓝色",
                               "35 紫色", "36 青色", "37 白色", "不写色号，就是普通的颜色", "红红的苹果", "100",
                               "我最爱吃红红的苹果"]),
    Run("variables.ovk", output=["苹果有5个", "梨有3个", "一共有8个水果", "吃掉 2 个，还剩6个",
                                 "又买了 10 个苹果，现在有15个", "你好，小明", "小明的名字有2个字", "小猫,小狗,金鱼",
                                 "小猫", "小猫,小狗,金鱼,兔子", re.compile(r"骰子掷出了[1-6]"), ]),
    Run("loops.ovk", output=["记得带伞！", "不错，继续加油！", "拍拍手 👏", "拍拍手 👏", "拍拍手 👏",
                             "第1圈", "第2圈", "第3圈", "第4圈", "第5圈",
                             "倒数5", "倒数4", "倒数3", "倒数2", "倒数1", "发射！🚀",
                             "1", "2", "3 是我的幸运数字", "4", "5", "6"]),
    Run("functions.ovk", output=["加油！加油！", "你最棒！", "加油！加油！", "你最棒！", "你好呀，小红", "你好呀，小刚",
                                 "小明今年10岁", "得到一颗星星 ⭐，现在有1颗", "得到一颗星星 ⭐，现在有2颗",
                                 "得到一颗星星 ⭐，现在有3颗"]),
    Run("words.ovk", output=["5", "H", "True", "False", "HELLO", "hello", "第一个字母是 h", "铅笔,橡皮,尺子",
                             "彩笔,橡皮,尺子", "书包里有 3 样东西"]),
    Run("button_game.ovk", output=["点一点舞台上的金币吧！"], check=trophy_hidden_at_start),
    Run("button_game.ovk", events=[("click", "coin")] * 5,
        output=["点一点舞台上的金币吧！", "叮！得分：1", "叮！得分：2", "叮！得分：3", "叮！得分：4", "叮！得分：5",
                "你赢啦！🎉"],
        check=coin_hidden_and_trophy_shown),
    Run("slide_game.ovk", events=[("click", "jump")] + [("click", "go")] * 5 + [("touch", "fish"), ("click", "again")],
        output=["点“往前走”，帮小猫抓到小鱼！", "跳！", "啊呜！小猫吃到鱼啦！", "小鱼又游回来了"],
        check=cat_walks_to_the_fish),
    Run("popup_quiz.ovk", stdin="12\n", output=["答对了，真棒！"], check=popup_titles("答对啦！", "小测验结束")),
    Run("popup_quiz.ovk", stdin="10\n", output=["没关系，再来一次吧！"], check=popup_titles("再想想", "小测验结束")),
    # Without a keyboard the basket stays; the cheer button still scores.
    Run("coin_game.ovk", events=[("click", "cheer")] * 2,
        output=["按 a 往左、按 d 往右，接住金币！", "游戏结束，一共得了0分", "加油！得分：1", "加油！得分：2"]),
    # Without a keyboard every read is empty, so only the frame of the game prints.
    Run("keys.ovk", output=["开始啦！快在舞台上按键吧（按 a 会有惊喜）", "一共按了0个键"]),
    Run("music.ovk", events=[("click", "bell")],
        output=["听，叮～", "[音乐] 播放 examples/ding.wav（CLI 无音频）", "小声一点：叮～",
                "[音乐] 播放 examples/ding.wav（CLI 无音频）", "又大声又快：叮！",
                "[音乐] 播放 examples/ding.wav（CLI 无音频）", "[音乐] 暂停", "音乐停啦",
                "[音乐] 播放 examples/ding.wav（CLI 无音频）", "叮咚！"]),
    Run("shout.ovk", output=["HELLO, VOK!", "小明!", "ONE!", "喊了几次：3"]),
]


def event_args(events):
    args = []
    for kind, name in events:
        args += [f"--{kind}", name]
    return args


def printed_lines(report):
    lines = [record["text"] for record in report["output"]]
    for event in report["events"]:
        lines += [record["text"] for record in event["output"]]
    return lines


def lines_match(got, want):
    if len(got) != len(want):
        return False
    for line, expected in zip(got, want):
        ok = expected.fullmatch(line) if isinstance(expected, re.Pattern) else line == expected
        if not ok:
            return False
    return True


def problems(vok, examples, run):
    program = examples / run.file
    if not program.is_file():
        return f"{program} does not exist"
    proc = subprocess.run([vok, "run", "--json", "--no-sleep", *event_args(run.events), program.name],
                          cwd=examples, input=run.stdin.encode("utf-8"), capture_output=True, timeout=TIMEOUT)
    try:
        report = json.loads(proc.stdout.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError):
        return f"exit {proc.returncode}, no report; stderr {proc.stderr[-400:]!r}"
    errors = report["errors"] + [event["error"] for event in report["events"] if event["error"]]
    if errors or proc.returncode != 0:
        return f"exit {proc.returncode}, errors {json.dumps(errors, ensure_ascii=False)}"
    if run.output is not None and not lines_match(printed_lines(report), run.output):
        return f"printed {json.dumps(printed_lines(report), ensure_ascii=False)}"
    return run.check(report) if run.check else None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    vok, examples = str(Path(sys.argv[1]).resolve()), Path(sys.argv[2]).resolve()
    named = {run.file for run in RUNS}
    # Examples without a run of their own: they only have to end clean.
    runs = RUNS + [Run(p.name) for p in sorted(examples.glob("*.ovk")) if p.name not in named]
    failures = 0
    for run in runs:
        label = run.file + "".join(f" --{kind} {name}" for kind, name in run.events)
        label += f" <<< {run.stdin.strip()}" if run.stdin else ""
        try:
            problem = problems(vok, examples, run)
        except subprocess.TimeoutExpired:
            problem = f"no answer within {TIMEOUT} s"
        if problem:
            failures += 1
            print(f"FAIL {label}: {problem}")
        else:
            print(f"ok   {label}")
    print(f"{failures} failed" if failures else "all passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
