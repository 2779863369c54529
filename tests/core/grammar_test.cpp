// The statement catalogue: each grammar's order is made of rows that may stand there, and
// the executor's dispatch read off the rows is the one the language needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "statements/grammar.h"
#include "helpers.h"

namespace vok {
namespace {

size_t count_in(const std::vector<const Statement*>& order, const Statement* statement) {
    return static_cast<size_t>(std::count(order.begin(), order.end(), statement));
}

TEST(StatementCatalogue, EachOrderHoldsExactlyTheRowsAllowedThere) {
    for (const Statement* statement : statement_catalogue()) {
        const bool on_line = statement->where & ON_LINE;
        const bool inside = statement->where & INSIDE;
        EXPECT_EQ(count_in(line_grammar(), statement), on_line ? 1u : 0u) << statement->what;
        EXPECT_EQ(count_in(inline_grammar(), statement), inside ? 1u : 0u) << statement->what;
        EXPECT_TRUE(statement->recognise) << statement->what;
        EXPECT_TRUE(!statement->inside || (on_line && inside)) << statement->what << ": a variant needs both places";
    }
    for (const auto* order : {&line_grammar(), &inline_grammar()}) {
        for (const Statement* statement : *order) {
            EXPECT_EQ(std::count(statement_catalogue().begin(), statement_catalogue().end(), statement), 1)
                << statement->what << " is not in the catalogue";
        }
    }
}

TEST(StatementCatalogue, EveryKindRunsThroughOneHandler) {
    std::map<NodeKind, std::set<Handler>> handlers;
    for (const Statement* statement : statement_catalogue()) {
        for (const KindRun& kind : statement->kinds) {
            handlers[kind.kind].insert(kind.run);
        }
    }
    for (const auto& [kind, runs] : handlers) {
        EXPECT_EQ(runs.size(), 1u) << kind_name(kind) << " is run by different handlers";
    }
    // Kinds that do nothing when they run: markers, bindings made by the parser, imports
    // that only switch the parser on, and the root.
    const std::set<std::string> idle = {"ELSE", "TOUCH", "IMPORT_POP", "IMPORT_BM", "BLOCK"};
    for (size_t i = 0; i <= static_cast<size_t>(NodeKind::BLOCK); ++i) {
        const auto kind = static_cast<NodeKind>(i);
        const std::string name = kind_name(kind);
        auto it = handlers.find(kind);
        const bool runs = it != handlers.end() && *it->second.begin() != nullptr;
        EXPECT_EQ(runs, !idle.count(name)) << name;
    }
}

// A statement that the program-line order alone knows is not taken inside a body, and the
// inline variants of shared rows apply there only.
TEST(StatementCatalogue, PlacesDecideTheForm) {
    struct Case {
        const char* text;
        Place place;
        const char* kind;     // node kind, or "" for an error
        const char* message;  // the error, or ""
    };
    const Case cases[] = {
        {"import sm", IN_BODY, "", "Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: import sm"},
        {"/bot/a/txt/\"b\"/x=0/y=0", IN_PIECE, "", "Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: /bot/a/txt/\"b\"/x=0/y=0"},
        {"open key", IN_PIECE, "OPEN_KEY", ""},
        {"else", IN_BODY, "ELSE", ""},
        {"print(1)#print(2)", IN_BODY, "MULTI", ""},
        {"/h/1a/h/", IN_BODY, "", "Signal unknown. 未知信号（这是啥？）。 函数体语句无法识别: /h/1a/h/"},
    };
    for (const auto& c : cases) {
        ImportState imports;
        Recognition r = _parse_inline_stmt(c.text, 3, imports, c.place);
        EXPECT_EQ(r.node ? r.node->type_name() : std::string(), c.kind) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
    }
    // The same texts on a program line.
    const std::vector<Diag> on_line = test::diagnostics(test::program("open key\nelse\n/h/1a/h/\n"));
    const std::vector<Diag> expected = {
        {2, "Library missing. 库缺失（没导入模块）。 键盘检测需要先 import vok-key（在上一行加 import vok-key）"},
        {3, "Signal unknown. 未知信号（这是啥？）。 else"},
        {4, "Target void. 目标为空（藏了个寂寞）。 /h/1a/h/（正确写法: /h/名字/h/，名字须字母开头）"},
    };
    EXPECT_EQ(on_line, expected);
}

// Both grammars come from one table, so where two rows take the same text the order of the
// table decides it in both; `def = 1` is the one text that a call and an assignment share,
// and it stays a faulty call on a line and a reserved name inside bodies.
TEST(StatementCatalogue, CallAndAssignmentShareOneText) {
    struct Case {
        const char* text;
        Place place;
        const char* message;
    };
    const Case cases[] = {
        {"def = 1", IN_BODY, "Syntax noise detected. 检测到语法噪音（多余的符号）。 'def' 是 VOK 关键词，不能当变量名"},
        {"def = 1", IN_PIECE, "Syntax noise detected. 检测到语法噪音（多余的符号）。 'def' 是 VOK 关键词，不能当变量名"},
        {"def f /1", IN_BODY, "Argument error. 参数错误（给多了或给少了）。 def 调用参数写错了（正确写法: def 名字 /参数=值/参数=值）"},
        {"def =", IN_BODY, "Argument error. 参数错误（给多了或给少了）。 def 调用写错了（正确写法: def 名字 [/参数=值]）"},
    };
    for (const auto& c : cases) {
        ImportState imports;
        EXPECT_EQ(_parse_inline_stmt(c.text, 3, imports, c.place).message, c.message) << c.text;
    }
    const std::vector<Diag> expected = {
        {2, "Argument error. 参数错误（给多了或给少了）。 def = 1（正确写法: def 名字 [/参数=值/参数=值]）"},
    };
    EXPECT_EQ(test::diagnostics(test::program("def = 1\n")), expected);
}

// A statement that the prefilter keeps away from a text would have declined it, on a line
// and inside bodies, whatever the imports above.
TEST(StatementCatalogue, PrefilterKeepsAwayOnlyTextsTheStatementDeclines) {
    const char* texts[] = {
        "print(a)", "Print(a)", "print (\"a\") c=31", "print(a and b)", "print(/len/a)", "print(/str/a/b/)",
        "print(1)/m/", "wait(1)", "WAIT(2)", "Wait (1.5)", "import sm", "IMPORT SM", "importance = 1",
        "import xym // c", "按钮 b \"x\" x=0 y=0", "按 = 1", "for(3):", "for(n)", "for a=3:", "for 3:", "for x",
        "if a=1:", "if(a)", "if a", "else", "else:", "{pop}<ti>t<ti>{pop}", "{pop}<ti>t", "<pop>die<pop>",
        "a = <txt>b<txt>", "a = bm/1/9", "a = input(\"q\")", "input = 1", "open key", "die key", "k = <key>",
        "bm/1/2", "/e/b/e/#print(1)", "/e/b", "/xym/b/x+1", "/bot/b/txt/\"b\"/x=0/y=0", "/p/c/txt//x=0/y=0",
        "/bot/", "/h/b/h/", "/h/b", "/h/1a/h/", "/L/b/L/", "/l/b/l/", "/L/b", "sm:/m/b/x=1/y=2", "sm:/m/b",
        "/sm/b/x=1/y=2", "/sm/b", "/m/\"a.mp3\"/m/", "/m/v=5/m/", "/m/s=1.5/m/", "/m/die/m/", "/m/b/x=1/y=2",
        "/m/zz", "/def/(f)#print(1)", "/def/x", "def f /a=1", "def 1", "def f a", "botlight_1", "botlight_x",
        "a = 1", "a=1", "_a = x", "1a = 2", "a == 1", "/len/a", "/str/a/b/", "/str/a/0", "/str/a/about/x",
        "名字 = 1", "一", "// old", "x#y", "print(1)#print(2)", "#", "=", "1", "é = 1", "\xE4", "x(b)",
    };
    ImportState none;
    ImportState all;
    all.sm = all.botlight = all.pop = all.bm = all.vokkey = true;
    for (const char* text : texts) {
        for (const Statement* statement : statement_catalogue()) {
            if (statement->may_take(text)) {
                continue;
            }
            for (const ImportState* imports : {&none, &all}) {
                ImportState switches = *imports;
                const std::vector<std::string_view> lines = {"/being/", text};
                std::set<int> skipped;
                if (statement->where & ON_LINE) {
                    LineContext ctx{text, 2, 0, *imports, ON_LINE, &switches, &lines, &skipped};
                    EXPECT_FALSE(statement->recognise(ctx).took()) << statement->what << " on a line: " << text;
                }
                if (statement->where & INSIDE) {
                    LineContext ctx{text, 2, 0, *imports, IN_BODY};
                    EXPECT_FALSE(statement->form_at(IN_BODY)(ctx).took()) << statement->what << " inside: " << text;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vok
