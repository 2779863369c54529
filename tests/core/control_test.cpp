// if/else, loops, wait and their limits; the tree build and its block checks.

#include <gtest/gtest.h>

#include <chrono>

#include "helpers.h"

namespace vok {
namespace {

using test::program;
using test::texts;

using test::RunCase;
// Aliased so that the cases read alike across files. A RunCase gives the body, the texts it must
// print, and the diagnostics it must end with.
constexpr auto check = test::check_run;

// Shared prefix of the counted-loop, loop-until and wait limit messages.
const std::string LOOP = "Loop overflow. 循环溢出（别转了，晕了）。 ";

// Text "0" is true because only its emptiness counts, while an empty list is false. An else placed
// after an unindented print still pairs with the last if, and its body prints before "after".
// Without import vok-if, "n>3" cannot be evaluated.
TEST(Conditions, IfElseAndTheTruthRule) {
    const RunCase cases[] = {
        {"if 1=1:\n    print(\"yes\")\nelse:\n    print(\"no\")", {"yes"}},
        {"a=\"0\"\nif a:\n    print(\"text 0 is true\")", {"text 0 is true"}},
        {"a=[]\nif a:\n    print(\"x\")\nelse:\n    print(\"empty list is false\")", {"empty list is false"}},
        {"a=5\nif a=4:\n    print(\"x\")\nprint(\"after\")\nelse:\n    print(\"else pairs with the last if\")",
         {"else pairs with the last if", "after"}},
        {"if 1=2:\n    print(\"x\")", {}},
        {"print(\"a\")\nif 1=1:", {"a"}},  // a head on the last line has an empty body
        {"if n>3:\n    print(\"x\")", {}, {{2, "无法求值: n>3"}}},
        {"import vok-if\nn=5\nif n>3:\n    print(\"big\")", {"big"}},
        {"if missing:\n    print(\"x\")", {}, {{2, "变量 'missing' 未定义"}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// `name = number` and `name != name` are compared on the spot when both sides are whole
// numbers; every other pairing of values keeps the general rule, in `if` and in the loop
// until a condition holds.
TEST(Conditions, PlainComparisonsOfEveryKindOfValue) {
    // "for i = 3" repeats until i equals 3, so the body prints 1, 2 and 3. With i as the text "0",
    // the condition already holds at the start, because text "0" equals 0, and the body never
    // runs.
    const RunCase cases[] = {
        {"a=500\nif a = 500:\n    print(\"int\")", {"int"}},
        {"a=500\nb=7\nif a != b:\n    print(\"differ\")\nif a = b:\n    print(\"x\")", {"differ"}},
        {"a=\"500\"\nif a = 500:\n    print(\"text as number\")", {"text as number"}},
        {"a=500.0\nif a = 500:\n    print(\"real\")", {"real"}},
        {"a=\"x\"\nif a != 1:\n    print(\"text is not 1\")", {"text is not 1"}},
        {"if a = 1:\n    print(\"x\")", {}, {{2, "变量 'a' 未定义"}}},
        {"b=1\nif 1 = b:\n    print(\"number on the left\")", {"number on the left"}},
        {"i=0\nfor i = 3:\n    i = i + 1\n    print(i)", {"1", "2", "3"}},
        {"i=\"0\"\nn=0\nfor i = 0:\n    n = n + 1\nprint(n)", {"0"}},
        {"i=0\nfor i = j:\n    i = i + 1", {}, {{3, "变量 'j' 未定义"}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Exactly 10000 passes is allowed. A zero or negative count runs nothing. A real count is cut
// down, so 2.9 runs twice even without the colon, and 20000.7 is reported as 20000. A text count
// is refused, unlike in comparisons. An error inside the body stops the loop after its first pass.
TEST(Loops, CountedLoopLimits) {
    RunResult r = run_vok(program("n=0\nfor(10000):\n    n = n+1"));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(to_text(*r.env->find("n")), "10000");

    const RunCase cases[] = {
        {"for(0):\n    print(\"x\")", {}},
        {"c=-2\nfor(c):\n    print(\"x\")", {}},
        {"c=2.9\nfor(c)\n    print(\"x\")", {"x", "x"}},
        {"c=\"3\"\nfor(c):\n    print(\"x\")", {}, {{3, "for(c) 不是数字，没法按次数循环"}}},
        {"for(nope):\n    print(\"x\")", {}, {{2, "变量 'nope' 未定义"}}},
        {"print(\"before\")\nfor(10001):\n    print(\"x\")", {"before"},
         {{3, LOOP + "for(10001) 超过 10000 次上限，请用 10000 以内的次数"}}},
        {"c=20000.7\nfor(c):\n    print(\"x\")", {}, {{3, LOOP + "for(20000) 超过 10000 次上限，请用 10000 以内的次数"}}},
        {"for(2):\n    print(\"a\")\n    for(2):\n        print(\"b\")", {"a", "b", "b", "a", "b", "b"}},
        {"for(3):\n    print(\"a\")\n    print(bad)", {"a"}, {{4, "Entity missing. 实体缺失（找不到这东西）。 变量 'bad' 未定义"}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(Loops, LoopUntilAConditionHolds) {
    RunResult r = run_vok(program("n=0\nfor n=3:\n    n = n+1"));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(to_text(*r.env->find("n")), "3");

    // The body makes the condition true after exactly 10000 passes: still an overflow,
    // because the condition is not looked at again.
    r = run_vok(program("n=0\nfor n=10000:\n    n = n+1"));
    EXPECT_EQ(r.errors, (std::vector<Diag>{{3, LOOP + "条件循环超过 10000 次自动停止（条件可能永远不成立）"}}));
    EXPECT_EQ(to_text(*r.env->find("n")), "10000");

    // At 9999, the condition is found true before the limit is reached.
    r = run_vok(program("n=0\nfor n=9999:\n    n = n+1"));
    EXPECT_TRUE(r.errors.empty());

    // The condition already holds, so the body never runs.
    check({"for 1=1:\n    print(\"never\")", {}});
    // A count written without parentheses fails in parse, and the message shows the bracketed
    // form.
    EXPECT_EQ(parse(program("for 12 :\n    print(\"x\")")).errors,
              (std::vector<Diag>{{2, "Syntax noise detected. 检测到语法噪音（多余的符号）。 for 12 :（计次循环要写括号，正确写法: for(12):）"}}));
}

// The limit is 3600 seconds. The message prints the number as a real (3601.0, 1e+20), so the value
// is turned into a double before the check; a 20-digit count is therefore no integer overflow
// here.
TEST(Wait, LimitsAndPauses) {
    check({"wait(3601)", {}, {{2, LOOP + "wait(3601.0) 超过 3600 秒上限，请用 3600 以内的秒数"}}});
    check({"WAIT(3600.5)", {}, {{2, LOOP + "wait(3600.5) 超过 3600 秒上限，请用 3600 以内的秒数"}}});
    check({"wait(99999999999999999999)", {}, {{2, LOOP + "wait(1e+20) 超过 3600 秒上限，请用 3600 以内的秒数"}}});
    const auto start = std::chrono::steady_clock::now();
    // Without a host sleep the run really waits. The check allows 10 ms below the 0.2 s asked for,
    // to absorb clock granularity.
    check({"Wait( 0.2 )\nprint(\"done\")", {"done"}});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));

    // With a host sleep, the seconds are handed over instead of waited for. 3600 sits on the limit
    // and is accepted, and the run returns at once.
    HostCallbacks host;
    double asked = -1;
    host.sleep = [&asked](double s) { asked = s; };
    RunResult r = run_vok(program("wait(3600)"), host);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(asked, 3600.0);
}

// Another thread raises the flag after 100 ms. The 60-second wait must notice it and end far
// sooner. The diagnostic carries line -1 instead of the wait's line.
TEST(Wait, AnInterruptEndsALongWait) {
    HostCallbacks host;
    host.interrupt = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([flag = host.interrupt] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        flag->store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run_vok(program("wait(60)"), host);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, "用户中断 (Ctrl+C)"}}));
}

// A negative count, a name, "1." with no digits after the point, and a form without parentheses
// each give one parse diagnostic that quotes the line as written.
TEST(Wait, NotRecognisedForms) {
    for (const char* body : {"wait(-1)", "wait(n)", "wait(1.)", "wait 1"}) {
        auto errors = parse(program(body)).errors;
        ASSERT_EQ(errors.size(), 1u) << body;
        EXPECT_EQ(errors[0].message, "Signal unknown. 未知信号（这是啥？）。 " + std::string(body));
    }
}

TEST(TreeBuild, BlockHeadsNeedIndentedChildren) {
    struct Case {
        const char* body;
        std::vector<Diag> errors;
    };
    const Case cases[] = {
        {"if 1=1:\nprint(\"x\")", {{3, "Indentation lost. 缩进丢失（层级乱了）。 第 3 行需要缩进 4 格（属于上面块的子语句）"}}},
        {"if 1=1:\n    print(\"x\")\nelse:\nprint(\"y\")", {{5, "Indentation lost. 缩进丢失（层级乱了）。 else 下面第 5 行需要缩进 4 格"}}},
        {"for(2):\n\n  ^c^\n\tprint(\"x\")", {}},  // blank and comment lines do not count; a tab is one
        {"if 1=1:\nif 1=1:\n    print(\"x\")", {}},  // a head followed by a head is not checked
        {"if 1=1:\n    print(\"a\")\nelse:\n    print(\"b\")\nelse:\n    print(\"c\")",
         {{6, "Syntax noise detected. 检测到语法噪音（多余的符号）。 else 重复（这个 if 已经有 else 了），请检查缩进"}}},
        {"print(\"a\")\n    else:\n        print(\"b\")", {{3, "Syntax noise detected. 检测到语法噪音（多余的符号）。 else 没有对应的 if"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(program(c.body)).errors, c.errors) << c.body;
    }
}

// The else finds no if at its own indentation or deeper, so it has no partner even though an if
// stands above it.
TEST(TreeBuild, ElseMoreDeeplyIndentedThanAnyIfHasNone) {
    auto errors = parse(program("if 1=1:\n    print(\"a\")\n        else:\n            print(\"b\")")).errors;
    EXPECT_EQ(errors, (std::vector<Diag>{{4, "Syntax noise detected. 检测到语法噪音（多余的符号）。 else 没有对应的 if"}}));
}

TEST(TreeBuild, TwoDiagnosticsOnOneLineKeepTheirOrder) {
    // The unrecognised line and the popup merge note both land on line 3.
    auto errors = parse(program("zzz\n{pop}")).errors;
    // Diagnostics come back sorted by line, so the line-2 one precedes the line-3 merge note.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[1].line, 3);
}

}  // namespace
}  // namespace vok
