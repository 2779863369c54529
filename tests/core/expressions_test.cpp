// eval_expr: every step and message, smart equality, and the quote-aware scanners.

#include <gtest/gtest.h>

#include "engine/expressions.h"
#include "helpers.h"

namespace vok {
namespace {

// Holds one value of each kind, including numeric texts and lists that differ only in Int against
// real. The stage list holds "ball" at (30, -40). The cases show that the "_vokif" and "_xym"
// entries turn on ordering with connectives and the x()/y() reads, which otherwise fail.
Env expression_env(bool vokif, bool xym) {
    Env env;
    env.set("n", Int{5});
    env.set("r", 2.5);
    env.set("s5", std::string("5"));
    env.set("s50", std::string("5.0"));
    env.set("word", std::string("hello"));
    env.set("zero", Int{0});
    env.set("szero", std::string("0"));
    env.set("empty", make_list());
    env.set("l12", make_list({Int{1}, Int{2}}));
    env.set("l12b", make_list({Int{1}, 2.0}));
    env.set("yes", true);
    if (vokif) {
        env.set("_vokif", true);
    }
    if (xym) {
        env.set("_xym", true);
    }
    env.buttons = std::make_shared<StageList>();
    auto ball = std::make_shared<StageObject>();
    ball->name = "ball";
    ball->x = 30;
    ball->y = -40;
    env.buttons->push_back(ball);
    return env;
}

// result is compared with to_text of the value, or with the error message when error is set.
struct ExprCase {
    const char* expr;
    const char* result;  // text form of the value, or the error message
    bool error = false;
};

// Calls eval_expr directly, with no program around it. ASSERT stops the case before *r.value is
// read on a failed result.
void check(const Env& env, const ExprCase& c) {
    EvalResult r = eval_expr(c.expr, env);
    if (c.error) {
        EXPECT_FALSE(r.ok()) << c.expr;
        EXPECT_EQ(r.error, c.result) << c.expr;
    } else {
        ASSERT_TRUE(r.ok()) << c.expr << " -> " << r.error;
        EXPECT_EQ(to_text(*r.value), c.result) << c.expr;
    }
}

// Only = and != work here. "\"a\"=\"b\"" begins and ends with a quote, so the whole is one text
// with its outer quotes stripped, leaving a"="b. l12 equals l12b because 2 and 2.0 compare equal
// element by element.
TEST(EvalExpr, BasicFormsWithoutImports) {
    const Env env = expression_env(false, false);
    const ExprCase cases[] = {
        {"1=1", "True"},
        {" n = 5 ", "True"},
        {"s5=n", "True"},           // a numeric text equals the number
        {"s50 = 5", "True"},
        {"word=5", "False"},        // a text that is no numeral never equals a number
        {"n!=4", "True"},
        {"'hello'=word", "True"},
        {"\"a\"=\"b\"", "a\"=\"b"},  // begins and ends with a quote: one quoted text
        {"szero", "0"},
        {"42", "42"},
        {"-3.5", "-3.5"},
        {"１２", "12"},
        {"l12 = l12b", "True"},
        {"yes = 1", "True"},
        {"a == 1", "VOK 用单个 = 比较（如 if a=5:），不需要写 ==", true},
        {"'x==y'", "VOK 用单个 = 比较（如 if a=5:），不需要写 ==", true},
        {"missing", "变量 'missing' 未定义", true},
        {"名字", "变量 '名字' 未定义", true},
        {"n>3", "无法求值: n>3", true},
        {"n>=3", "无法求值: n>=3", true},
        {"n=1 or n=5", "无法求值: 1 or n", true},  // no connectives before import vok-if: cut at each =
        {"   ", "无法求值:    ", true},
        {"x(ball)", "读坐标 x(按钮)/y(按钮) 需要先 import xym（在上一行加 import xym）", true},
        {"n != missing", "变量 'missing' 未定义", true},
    };
    for (const auto& c : cases) {
        check(env, c);
    }
}

// Whether a text is a name is told by its characters: ASCII ones at once, any other script
// by its letters; a text that is none of the forms cannot be worked out.
TEST(EvalExpr, NamesAsciiAndBeyond) {
    // "_x" and "n_2" pass as names and are merely undefined. "5a" starts with a digit, and "n-1"
    // has no operator form here, so neither can be worked out. An upper-case "Y(ball)" is still
    // taken as a coordinate read.
    const Env env = expression_env(false, false);
    const ExprCase cases[] = {
        {"_x", "变量 '_x' 未定义", true},
        {"n_2", "变量 'n_2' 未定义", true},
        {"a名", "变量 'a名' 未定义", true},
        {"名2", "变量 '名2' 未定义", true},
        {"5a", "无法求值: 5a", true},
        {"n-1", "无法求值: n-1", true},
        {"é", "变量 'é' 未定义", true},
        {"x", "变量 'x' 未定义", true},
        {"Y(ball)", "读坐标 x(按钮)/y(按钮) 需要先 import xym（在上一行加 import xym）", true},
    };
    for (const auto& c : cases) {
        check(env, c);
    }
}

// A quoted numeric text on the right, as in "n > '4'", is compared as a number. A failed ordering
// message shows both current values. "n=5 and n=4 or n=5" is cut at " or " first, so it reads as
// (n=5 and n=4) or n=5, which is True. Both 0 and [] count as false.
TEST(EvalExpr, OrderingAndConnectivesAfterImport) {
    const Env env = expression_env(true, true);
    const ExprCase cases[] = {
        {"n>3", "True"},
        {"n >= 5", "True"},
        {"n<5", "False"},
        {"r <= 2.5", "True"},
        {"n > '4'", "True"},
        {"n > word", "比较 n > word 需要数字（当前 n=5, 右='hello'）", true},
        {"word > 1", "比较 word > 1 需要数字（当前 word='hello', 右=1）", true},
        {"l12 > 1", "比较 l12 > 1 需要数字（当前 l12=[1, 2], 右=1）", true},
        {"n > missing", "变量 'missing' 未定义", true},
        {"nobody > 1", "变量 'nobody' 未定义", true},
        {"3 < n", "无法求值: 3 < n", true},             // a number on the left is no ordering
        {"x(ball) > 1", "无法求值: x(ball) > 1", true},  // nor a coordinate read
        {"n > x(ball)", "False"},
        {"x(ball) = 30", "True"},
        {"y( ball )", "-40"},
        {"X(ball)", "30"},
        {"x(nobody)", "找不到按钮 'nobody'", true},
        {"n=5 or missing", "True"},      // short-circuit: the right side is never looked at
        {"n=4 and missing", "False"},
        {"n=4 or missing", "变量 'missing' 未定义", true},
        {"n=4 or n=5", "True"},
        {"n=4 OR n=5", "True"},
        {"'a or b' = 'a or b'", "a or b' = 'a or b"},  // " or " inside quotes does not cut
        {"n=5 and n=4 or n=5", "True"},
        {"n=5 and yes", "True"},
        {"zero or empty", "False"},
    };
    for (const auto& c : cases) {
        check(env, c);
    }
}

TEST(EvalExpr, UpperCaseOrIsCutOnlyWhereNoLowerCaseOrStands) {
    const Env env = expression_env(true, false);
    // The top level cuts at " or "; " OR " is then cut inside the right part.
    check(env, {"n=4 or n=4 OR n=5", "True"});
    check(env, {"n=4 or missing OR n=5", "变量 'missing' 未定义", true});
    // A mixed-case "Or" is no connective, so the text is cut at its "=" signs and the middle part
    // "4 Or n" fails.
    check(env, {"n=4 Or n=5", "无法求值: 4 Or n", true});  // no other spelling counts
}

TEST(EvalExpr, CoordinateReadWithoutAnObjectList) {
    Env env = expression_env(false, true);
    env.buttons.reset();
    // With no stage list at all, the message differs from the one given when a list exists but
    // lacks the name.
    check(env, {" x(ball) ", "读坐标 x(ball) 时找不到按钮（请先声明 /bot/ 按钮）", true});
}

// The read looks at the environment's `__buttons__` entry, which a program may overwrite.
TEST(EvalExpr, CoordinateReadLooksAtTheEnvironmentsEntry) {
    // Overwriting "__buttons__" with a number or a text acts as if no list existed. A list without
    // "ball" gives the not-found message.
    const test::RunCase cases[] = {
        {"import xym\n/bot/ball/txt/\"球\"/x=10/y=0\nif X(ball)=10:\n    print(\"at 10\")", {"at 10"}},
        {"import xym\n/bot/ball/txt/\"球\"/x=10/y=0\n__buttons__=0\nif X(ball)=10:\n    print(\"at 10\")",
         {},
         {{5, "读坐标 X(ball) 时找不到按钮（请先声明 /bot/ 按钮）"}}},
        {"import xym\n/bot/ball/txt/\"球\"/x=10/y=0\n__buttons__=\"ball\"\nif X(ball)=10:\n    print(\"at 10\")",
         {},
         {{5, "读坐标 X(ball) 时找不到按钮（请先声明 /bot/ 按钮）"}}},
        {"import xym\n/bot/ball/txt/\"球\"/x=10/y=0\n__buttons__=[1]\nif X(ball)=10:\n    print(\"at 10\")",
         {},
         {{5, "找不到按钮 'ball'"}}},
    };
    for (const auto& c : cases) {
        test::check_run(c);
    }
}

TEST(EvalExpr, GateIsWorkedOutOnceAtTheOutermostCall) {
    const Env env = expression_env(false, false);
    // The third argument true lets "n>3" be ordered in an environment that has no "_vokif" entry.
    EvalResult r = eval_expr("n>3", env, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(to_text(*r.value), "True");
}

TEST(EvalExpr, FoundListsAreSharedNotCopied) {
    const Env env = expression_env(false, false);
    EvalResult r = eval_expr("l12", env);
    ASSERT_TRUE(r.ok());
    // The found list is the same ListPtr as the stored one, so a change made through the result
    // reaches the variable.
    EXPECT_EQ(std::get<ListPtr>(*r.value), std::get<ListPtr>(*env.find("l12")));
}

TEST(SmartEquality, AcrossKinds) {
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    // A text equals a number when it parses as one, even with spaces or an exponent. true and
    // false equal 1 and 0. Text comparison keeps case. 9007199254740993 is 2^53+1, which a double
    // cannot hold: turned into a double it would round to 2^53 and compare equal, so the
    // comparison must keep the Int exact.
    const Case cases[] = {
        {std::string("5"), Int{5}, true},
        {std::string("5.0"), Int{5}, true},
        {std::string(" 5 "), 5.0, true},
        {std::string("1e0"), Int{1}, true},
        {std::string("abc"), Int{0}, false},
        {std::string("1"), true, true},
        {Int{1}, 1.0, true},
        {true, Int{1}, true},
        {false, 0.0, true},
        {std::string("a"), std::string("A"), false},
        {make_list({Int{1}}), make_list({1.0}), true},
        {make_list({std::string("1")}), make_list({Int{1}}), false},  // inside lists only rule 2
        {make_list({Int{1}}), make_list({Int{1}, Int{2}}), false},
        {make_list(), Int{0}, false},
        {Int{9007199254740993}, 9007199254740992.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_smart_eq(c.a, c.b), c.equal) << to_text(c.a) << " vs " << to_text(c.b);
        // _smart_neq must always be the exact negation of _smart_eq.
        EXPECT_EQ(_smart_neq(c.a, c.b), !c.equal);
    }
}

TEST(SmartEquality, ListsHoldingThemselvesNeverCrash) {
    // "/str/a/and/a" makes a list hold itself. Comparing it with itself prints "same", while two
    // distinct self-holding lists end in a single runtime error instead of endless recursion.
    RunResult same = run_vok(test::program("a = []\n/str/a/and/a\nif a = a:\n    print(\"same\")"));
    EXPECT_EQ(test::texts(same.output), std::vector<std::string>{"same"});
    RunResult two = run_vok(test::program("a = []\n/str/a/and/a\nb = []\n/str/b/and/b\nif a = b:\n    print(\"x\")"));
    ASSERT_EQ(two.errors.size(), 1u);
    EXPECT_TRUE(two.errors[0].message.starts_with("Signal unknown. 未知信号（这是啥？）。 运行时错误: ")) << two.errors[0].message;
    // A list that holds itself keeps itself alive; let these go.
    for (auto* env : {same.env.get(), two.env.get()}) {
        // Clearing each list's items breaks the cycle, so its shared owners drop to zero and the
        // list is freed.
        for (auto& [name, value] : env->vars) {
            if (is_list(value)) {
                std::get<ListPtr>(value)->items.clear();
            }
        }
    }
}

TEST(QuoteScanners, FindAndSplitOutsideQuotes) {
    // Returns the first match's index outside quotes: "'a or b'" takes indices 0–7, so the match
    // starts at 8. An unclosed quote hides the rest, so "\"x" gives -1.
    EXPECT_EQ(_find_outside_quotes("'a or b' or c", " or "), 8);
    EXPECT_EQ(_find_outside_quotes("\"x", "x"), -1);
    EXPECT_EQ(_find_outside_quotes("abc", "d"), -1);
    using V = std::vector<std::string_view>;
    // Empty input yields one empty part. Spaces are kept, a trailing comma yields a trailing empty
    // part, and an unclosed quote swallows every later comma.
    EXPECT_EQ(_split_outside_quotes(""), V{""});
    EXPECT_EQ(_split_outside_quotes("1,'a,b', \"c,d\""), (V{"1", "'a,b'", " \"c,d\""}));
    EXPECT_EQ(_split_outside_quotes("1,2,"), (V{"1", "2", ""}));
    EXPECT_EQ(_split_outside_quotes("'open,1"), V{"'open,1"});
}

}  // namespace
}  // namespace vok
