// The inline grammar: #-joined lines and the statements of bodies.

#include <gtest/gtest.h>

#include "helpers.h"

namespace vok {
namespace {

using test::program;
using test::texts;

Recognition inline_stmt(const char* text) {
    ImportState imports;
    return _parse_inline_stmt(text, 7, imports);
}

// Text that yields neither a node nor a diagnostic, such as blanks or a lone ^comment^, expects
// both fields empty.
TEST(InlineGrammar, OutcomesAndMessages) {
    struct Case {
        const char* text;
        const char* kind;     // node kind, or "" for an error / neither
        const char* message;  // the error, or "" for a node / neither
    };
    const Case cases[] = {
        {"   ", "", ""},
        {"^only a comment^", "", ""},
        {"print(\"a\") ^note^", "PRINT", ""},
        {"print(\"a\")#print(\"b\")", "MULTI", ""},
        {"print(\"a\") # ", "PRINT", ""},
        {"wait(1)", "WAIT", ""},
        {"for(3)", "FOR_N", ""},
        {"if a=1:", "IF", ""},
        {"else", "ELSE", ""},
        {"else:", "ELSE", ""},
        {"a = b and c", "ASSIGN", ""},  // joins are not read here
        {"x = bm/1/9", "", "Syntax noise detected. 检测到语法噪音（多余的符号）。 'x' 是坐标保留字：只能读按钮坐标（如 x(球)），不能当变量名"},
        {"n = bm/1/9", "ASSIGN", ""},
        {"def f /a=1", "FUNC_CALL", ""},
        {"def f a", "", "Argument error. 参数错误（给多了或给少了）。 def 调用参数写错了（正确写法: def 名字 /参数=值/参数=值）"},
        {"def 1", "", "Argument error. 参数错误（给多了或给少了）。 def 调用写错了（正确写法: def 名字 [/参数=值]）"},
        {"if a=1", "", "Syntax noise detected. 检测到语法噪音（多余的符号）。 if a=1（正确写法: if 条件:）"},
        {"if(a=1):", "", "Syntax noise detected. 检测到语法噪音（多余的符号）。 if(a=1):（正确写法: if 条件:）"},
        {"for 5:", "", "Syntax noise detected. 检测到语法噪音（多余的符号）。 for 5:（计次循环要写括号，正确写法: for(5):）"},
        {"for x", "", "Syntax noise detected. 检测到语法噪音（多余的符号）。 for x（计次循环要写括号: for(次数):，条件循环: for 条件:）"},
        {"/len/a", "STR_LEN", ""},
        {"print(/len/a)", "", "Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: print(/len/a)"},
        {"import bm", "", "Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: import bm"},
        {"名字 = 1", "", "名字不能是中文（公告规则：变量名/按钮名只能用字母开头，字母、数字、下划线组成）: 名字 = 1"},
        {"hello there ← rest", "", "Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: hello there"},
    };
    for (const auto& c : cases) {
        Recognition r = inline_stmt(c.text);
        EXPECT_EQ(r.node ? r.node->type_name() : std::string(), c.kind) << c.text;
        // The message is compared only when the outcome is a diagnostic, so any text carried with
        // a node or a decline goes unchecked.
        EXPECT_EQ(r.outcome == Recognition::Outcome::diagnostic ? r.message : std::string(), c.message) << c.text;
        if (r.node) {
            EXPECT_EQ(r.node->line, 7) << c.text;
        }
    }
}

TEST(InlineGrammar, JoinedPrintIsTriedFirst) {
    // The top-level grammar prints the one variable handy; a # group reads a join of h and y.
    auto extra = std::vector<std::pair<std::string, Value>>{
        {"handy", std::string("whole")}, {"h", std::string("H")}, {"y", std::string("Y")}};
    // The empty braces give default host callbacks and `extra` seeds three variables before the
    // run; on a plain line `print(handy)` finds the variable `handy` and prints "whole".
    EXPECT_EQ(texts(run_vok(program("print(handy)"), {}, extra).output), std::vector<std::string>{"whole"});
    EXPECT_EQ(texts(run_vok(program("print(handy)#print(\"!\")"), {}, extra).output),
              (std::vector<std::string>{"HY", "!"}));
}

TEST(StatementGroups, RunOneAfterAnother) {
    struct Case {
        const char* body;
        std::vector<std::string> output;
        std::vector<Diag> errors = {};
    };
    const Case cases[] = {
        {"print(\"a\")#print(\"b\")", {"a", "b"}},
        {"print(\"a\") #", {"a"}},
        {"print(\"a#b\")", {"a#b"}},  // the group fails, the whole line is one print
        {"n=1 # if n=2: # print(\"heads get no body\")", {"heads get no body"}},
        {"else # print(\"an else in a group does nothing\")", {"an else in a group does nothing"}},
        {"import bm\nn = bm/1/2 # print(\"x\")", {}, {{3, "变量 'bm/1/2' 未定义"}}},
        {"a = 1 # b = a # print(b)", {"1"}},
        {"n=0 # for n=1: # print(\"x\")", {}, {{2, "Loop overflow. 循环溢出（别转了，晕了）。 条件循环超过 10000 次自动停止（条件可能永远不成立）"}}},
        {"importance = 1 # print(importance)", {"1"}},  // an import-like name is fine inside a group
    };
    // Each body runs as a whole program; output and errors are compared together, so a group that
    // stops early must also leave no extra printed lines.
    for (const auto& c : cases) {
        RunResult r = run_vok(program(c.body));
        EXPECT_EQ(texts(r.output), c.output) << c.body;
        EXPECT_EQ(r.errors, c.errors) << c.body;
    }
}

}  // namespace
}  // namespace vok
