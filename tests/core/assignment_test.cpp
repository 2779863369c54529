// Assignment and random numbers, as programs: variables left behind or the error.

#include <gtest/gtest.h>

#include <set>

#include "helpers.h"

namespace vok {
namespace {

using test::program;

// Looks the name up in the run's environment and joins kind and text with a colon, so Int 5 gives
// "int:5". A name the run never stored gives "<absent>", which tells a failed first assignment
// apart from one that stored anything.
std::string var(const RunResult& r, const std::string& name) {
    const Value* v = r.env->find(name);
    return v ? std::string(kind_name(*v)) + ":" + to_text(*v) : "<absent>";
}

// One program body, the variable to inspect afterwards, and its expected kind:text. When error
// stays null, the run must finish with no diagnostics at all.
struct AssignCase {
    const char* body;
    const char* name;
    const char* expected;  // kind:text of the variable afterwards
    const char* error = nullptr;  // the run's only error message, when it fails
};

// The variable is checked before the errors, so a failing case also pins what the failure left
// behind. ASSERT_EQ returns from this helper only, so errors[0] is never read when the count is
// not exactly one.
void check(const AssignCase& c) {
    RunResult r = run_vok(program(c.body));
    EXPECT_EQ(var(r, c.name), c.expected) << c.body;
    if (c.error) {
        ASSERT_EQ(r.errors.size(), 1u) << c.body;
        EXPECT_EQ(r.errors[0].message, c.error) << c.body;
    } else {
        EXPECT_TRUE(r.errors.empty()) << c.body << ": " << (r.errors.empty() ? "" : r.errors[0].message);
    }
}

// Each body runs alone. "5--3" gives 8 because the second minus is the sign of 3, giving 5 - (-3).
// A doubled quote inside single quotes stays doubled rather than being unescaped. Full-width
// digits read as Int 12, and an Int added to a real gives a real.
TEST(Assignment, FormsInOrder) {
    const AssignCase cases[] = {
        {"a=\"hello\"", "a", "text:hello"},
        {"a = 'it''s'", "a", "text:it''s"},
        {"a=[1,2]", "a", "list:[1, 2]"},
        {"a=[1, \"x,y\", 'z']", "a", "list:[1, 'x,y', 'z']"},
        {"a=[ ]", "a", "list:[]"},
        {"a=[]", "a", "list:[]"},
        {"b=2\na=[b, 1.5]", "a", "list:[2, 1.5]"},
        {"a=-7", "a", "int:-7"},
        {"a=+7", "a", "int:7"},
        {"a=3.0", "a", "real:3.0"},
        {"a=１２", "a", "int:12"},
        {"a=-3+5", "a", "int:2"},
        {"a=5--3", "a", "int:8"},
        {"a=1.5+1", "a", "real:2.5"},
        {"b=4\na=b - 1", "a", "int:3"},
        {"a=\"x\"\nb=a", "b", "text:x"},
        {"n=5\na=\"n=\" and n", "a", "text:n=5"},
        {"l=[1]\na=\"l\" and l", "a", "text:l[1]"},  // a join shows a list in its bracket form
        {"n=-9223372036854775807\nr=0.5\ns=\"x\"\nb=/str/s/about/x\na=n and \",\" and r and b", "a", "text:-9223372036854775807,0.5True"},
        // more parts than a join keeps on the stack
        {"n=12\na=n and n and n and n and n and \"-\" and n and n and n and n", "a", "text:1212121212-12121212"},
        {"import bm\nh=1\ny=bm/2/2\na=handy", "a", "text:12"},      // a name holding "and" is a join
        {"a=1\na=\"now text\"", "a", "text:now text"},
        {"a=ver", "a", "text:1.2"},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Only one operator is taken: "1+2+3" is cut at its first plus, and the rest, "2+3", is then
// looked up as a name. In the same way, "1e5" is no number form, and "1e+5" is cut at its plus,
// leaving "1e". Past the 64-bit range the sum is reported rather than wrapped.
TEST(Assignment, RuntimeMessages) {
    const AssignCase cases[] = {
        {"a=hello", "a", "<absent>", "变量 'hello' 未定义"},
        {"a=[1,,2]", "a", "<absent>", "列表 'a' 里有空元素，请检查逗号"},
        {"a=[1,2,]", "a", "<absent>", "列表 'a' 里有空元素，请检查逗号"},
        {"a=[1, what]", "a", "<absent>", "列表元素 'what' 不是数字也不是已定义的变量"},
        {"a=1+2+3", "a", "<absent>", "变量 '2+3' 未定义"},
        {"a=1+\"2\"", "a", "<absent>", "加减运算仅支持数字类型"},
        {"s=\"5\"\na=s+1", "a", "<absent>", "加减运算仅支持数字类型"},
        {"a=nope+1", "a", "<absent>", "变量 'nope' 未定义"},
        {"a=1e5", "a", "<absent>", "变量 '1e5' 未定义"},
        {"a=1e+5", "a", "<absent>", "变量 '1e' 未定义"},
        {"a=9223372036854775807+1", "a", "<absent>", "加减运算的结果太大了（整数超出了 64 位范围）"},
        {"a=1\na=missing", "a", "int:1", "变量 'missing' 未定义"},  // a failure leaves the variable as it was
        {"a=\"x\" and missing", "a", "<absent>", "变量 'missing' 未定义"},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// b=a and the element of c hold the same ListPtr, compared here by pointer, so a change made
// through one name is seen through the others.
TEST(Assignment, ListsAreSharedByCopiesAndElements) {
    RunResult r = run_vok(program("a=[1]\nb=a\nc=[a, 2]"));
    ASSERT_TRUE(r.errors.empty());
    auto a = std::get<ListPtr>(*r.env->find("a"));
    EXPECT_EQ(a, std::get<ListPtr>(*r.env->find("b")));
    EXPECT_EQ(a, std::get<ListPtr>(std::get<ListPtr>(*r.env->find("c"))->items[0]));
}

TEST(Assignment, ParseDiagnostics) {
    struct Case {
        const char* body;
        Diag diag;
    };
    const Case cases[] = {
        {"X=1", {2, "Syntax noise detected. 检测到语法噪音（多余的符号）。 'X' 是坐标保留字：只能读按钮坐标（如 x(球)），不能当变量名"}},
        {"Print = 1", {2, "Syntax noise detected. 检测到语法噪音（多余的符号）。 'Print' 是 VOK 关键词，不能当变量名"}},
        {"1a=5", {2, "Identity corrupted. 身份已损坏（名字不纯粹）。 变量名 '1a' 不合法（名字须字母开头，只用字母和数字，禁用下划线）"}},
        {"importance = 1", {2, "Library missing. 库缺失（没导入模块）。 importance = 1（当前只支持 import sm / import slowmove / import botlight / import pop / import bm / import xym / import vok-if / import vok-key）"}},
        {"a = bm/1/10", {2, "Library missing. 库缺失（没导入模块）。 随机数语法需要先 import bm（在上一行加 import bm）"}},
        {"bm/1/10", {2, "Syntax noise detected. 检测到语法噪音（多余的符号）。 随机数写法是: 变量名 = bm/最小/最大（例: x = bm/1/10）"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(program(c.body)).errors, std::vector<Diag>{c.diag}) << c.body;
    }
    // The import must stand above the statement that needs it.
    EXPECT_FALSE(parse(program("a = bm/1/2\nimport bm")).ok());
}

// The bounds are given high first, and 1.9 acts as 1, not 2: every draw lands in 1..4. Over 400
// draws, the chance that one of the four values never comes up is about 4·(3/4)^400, so the test
// does not flake.
TEST(RandomNumbers, StayInTheirRangeWhateverTheOrderOfBounds) {
    std::set<Int> seen;
    for (int i = 0; i < 400; ++i) {
        RunResult one = run_vok(program("import bm\nhi=1.9\nx = bm/4/hi"));
        ASSERT_TRUE(one.errors.empty());
        const Int x = std::get<Int>(*one.env->find("x"));
        ASSERT_GE(x, 1);
        ASSERT_LE(x, 4);
        seen.insert(x);
    }
    EXPECT_EQ(seen.size(), 4u);  // every whole number of the range comes up
    RunResult bad = run_vok(program("import bm\ns=\"3\"\nx = bm/1/s"));
    EXPECT_EQ(bad.errors, (std::vector<Diag>{{4, "随机数范围必须是数字（例: x = bm/1/10）"}}));
    // Equal bounds leave a single possible value.
    RunResult reserved = run_vok(program("import bm\nx = bm/5/5"));
    EXPECT_EQ(to_text(*reserved.env->find("x")), "5");
}

}  // namespace
}  // namespace vok
