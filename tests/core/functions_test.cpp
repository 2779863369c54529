// Functions: definitions with one-line and indented bodies, the block stack, calls with
// parameter save and restore, and their messages.

#include <gtest/gtest.h>

#include <thread>

#include "helpers.h"

namespace vok {
namespace {

using test::program;
using test::texts;

using test::RunCase;
constexpr auto check = test::check_run;

const std::string ARG = "Argument error. 参数错误（给多了或给少了）。 ";
const std::string SYNTAX = "Syntax noise detected. 检测到语法噪音（多余的符号）。 ";

TEST(Functions, OneLineAndIndentedBodiesAreEquivalent) {
    const RunCase cases[] = {
        {"/def/(hi):#print(\"hello\")#print(\"again\")\ndef hi", {"hello", "again"}},
        {"/def/(hi):\n    print(\"hello\")\n\n    print(\"again\") ^note^\ndef hi", {"hello", "again"}},
        {"/def/(hi)\n  #print(\"a hash line indented deeper is a body line\")\ndef hi",
         {"a hash line indented deeper is a body line"}},
        {"/def/(add)/v/a/v/b:#c = a+b#print(c)\ndef add /a=2/b=3\nprint(c)", {}, {{2, ARG + "函数 add 的函数体第 2 行有错: Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: :"}}},
        {"/def/(add)/v/a/v/b#c = a+b#print(c)\ndef add /a=2/b=3\nprint(c)", {"5", "5"}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(Functions, BlocksInBodiesIgnoreIndentation) {
    const RunCase cases[] = {
        // the if takes every following line, also one written at its own indentation
        {"/def/(f)/v/n\n    if n=1:\n        print(\"one\")\n    print(\"still inside the if\")\ndef f /n=2\nprint(\"end\")", {"end"}},
        {"/def/(f)/v/n\n    if n=1:\n        print(\"one\")\n    else:\n        print(\"other\")\n    print(\"in the else too\")\ndef f /n=1\ndef f /n=2",
         {"one", "other", "in the else too"}},
        // an else after a for inside an if closes the for and belongs to the if
        {"/def/(f)/v/n\n    if n=1:\n        for(2):\n            print(\"loop\")\n    else:\n        print(\"no\")\ndef f /n=1\ndef f /n=0",
         {"loop", "loop", "no"}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(Functions, DefinitionDiagnostics) {
    struct Case {
        const char* body;
        std::vector<Diag> errors;
    };
    const Case cases[] = {
        {"/def/(f)\n#print(\\\"x\\\")",
         {{2, "函数 f 函数体为空：第 3 行 \"#print(\\\"x\\\")\" 行首 # 是 VOK 注释，不是函数体。函数体请写成：① 单行 /def/(a):#print(\"...\") 或 ② 换行缩进 /def/(a):\n    print(\"...\")"},
          {2, SYNTAX + "函数 f 没有函数体（用 # 写语句，如 /def/(名字)#print(\"hi\")）"}}},
        {"/def/(f)", {{2, SYNTAX + "函数 f 没有函数体（用 # 写语句，如 /def/(名字)#print(\"hi\")）"}}},
        {"/def/ f", {{2, SYNTAX + "/def/ f（正确写法: /def/(名字)/v/参数#print(...)#print(...)）"}}},
        {"/def/(f)#print(\"a#b\")", {{2, ARG + "函数 f 的函数体第 2 行有错: Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: print(\"a"}}},
        {"/def/(f)/v/a /v/b#print(a)", {{2, ARG + "函数 f 的函数体第 2 行有错: Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: /v/b"}}},
        {"/def/(f)#else#print(\"x\")", {{2, ARG + "函数 f 的函数体第 2 行有错: else 没有对应的 if"}}},
        {"def", {{2, "Signal unknown. 未知信号（这是啥？）。 def"}}},
        {"def 9x", {{2, ARG + "def 9x（正确写法: def 名字 [/参数=值/参数=值]）"}}},
        {"def f /a=1 b", {}},
        {"def f /a=1/b", {{2, ARG + "def 调用参数写错了: /b（正确写法: def 名字 /参数=值/参数=值）"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(program(c.body)).errors, c.errors) << c.body;
    }
}

TEST(Functions, CallsSaveAndRestoreOnlyPassedParameters) {
    const RunCase cases[] = {
        {"/def/(f)/v/a/v/b#print(b)\ndef f /a=5/b=a", {"5"}},  // arguments see earlier ones
        {"a=\"outer\"\n/def/(f)/v/a#print(a)#g = \"set inside\"\ndef f /a=1\nprint(a)\nprint(g)", {"1", "outer", "set inside"}},
        {"/def/(f)/v/a#print(a)\ndef f /a=1\nprint(a)", {"1"}, {{4, "Entity missing. 实体缺失（找不到这东西）。 变量 'a' 未定义"}}},
        {"l=[1]\n/def/(f)/v/x#/str/x/and/2\ndef f /x=l\nprint(str l)", {"1,2"}},
        {"/def/(A)#print(\"x\")\ndef A /v=1", {}, {{3, ARG + "函数 'A' 没有参数 'v'（可用参数: 无）"}}},
        {"/def/(A)/v/w/v/z#print(w)\ndef A /v=1", {}, {{3, ARG + "函数 'A' 没有参数 'v'（可用参数: ['w', 'z']）"}}},
        {"def nothing", {}, {{2, "Entity missing. 实体缺失（找不到这东西）。 找不到自定义函数 'nothing'（请先 /def/ 定义它）"}}},
        {"/def/(f)#print(oops)\nprint(\"before\")\ndef f", {"before"}, {{2, "Entity missing. 实体缺失（找不到这东西）。 变量 'oops' 未定义"}}},
        {"/def/(f)/v/n#print(n)\ndef f /n=1/n=2", {"2"}},
        {"n=7\n/def/(f)/v/n#print(n)\ndef f /n=n\nprint(n)", {"7", "7"}},  // an argument read from its own parameter
        // a parameter of one kind put back over a value of another
        {"a=\"t\"\n/def/(f)/v/a#print(a)\ndef f /a=1\nprint(a)\ndef f /a=\"u\"\nprint(a)\nl=[1]\ndef f /a=l\nprint(a)",
         {"1", "t", "u", "t", "1", "t"}},
        // a parameter absent before a call in a loop is absent after every pass
        {"/def/(f)/v/k#s = s + k\ns=0\nfor(3):\n    def f /k=2\nprint(s)\nprint(k)", {"6"},
         {{7, "Entity missing. 实体缺失（找不到这东西）。 变量 'k' 未定义"}}},
        // A call inside a body puts back the parameter it shares with the call around it.
        {"a=\"outer\"\n/def/(g)/v/a#print(a)\n/def/(f)/v/a#def g /a=2#print(a)#def g /a=3#print(a)\ndef f /a=1\nprint(a)",
         {"2", "1", "3", "1", "outer"}},
        // The same call after its function was defined anew checks its names against the new one.
        {"/def/(f)/v/a#print(a)\nfor(2):\n    def f /a=1\n    /def/(f)/v/b#print(b)", {"1"},
         {{4, ARG + "函数 'f' 没有参数 'a'（可用参数: ['b']）"}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
    RunResult r = run_vok(program("/def/(f)/v/a/v/b#print(a)\ndef f /a=1/b=a+1\nprint(a)"));
    EXPECT_EQ(r.errors, (std::vector<Diag>{{3, ARG + "函数 'f' 参数 b 求值失败: 无法求值: a+1"}}));
    EXPECT_EQ(to_text(*r.env->find("a")), "1");  // set by the argument before the failing one
}

TEST(Functions, FunctionsCanBeRedefinedAndCalledFromLoops) {
    check({"/def/(f)#print(\"one\")\ndef f\n/def/(f)#print(\"two\")\ndef f", {"one", "two"}});
    RunResult r = run_vok(program("n=0\n/def/(step)#n = n+1\nfor(500):\n    def step\nprint(n)"));
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"500"});
}

TEST(Functions, RunawayRecursionEndsAsARuntimeErrorOnAWorkerThread) {
    std::optional<RunResult> result;
    std::thread worker([&result] { result = run_vok(program("/def/(f)#def f\ndef f")); });
    worker.join();
    ASSERT_EQ(result->errors.size(), 1u);
    // The call in the body passes the bound; body statements carry their /def/ line.
    EXPECT_EQ(result->errors[0].line, 2);
    EXPECT_TRUE(result->errors[0].message.starts_with("Signal unknown. 未知信号（这是啥？）。 运行时错误: ")) << result->errors[0].message;
}

}  // namespace
}  // namespace vok
