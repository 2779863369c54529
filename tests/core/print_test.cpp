// print in all its forms, as programs: the printed records or the one error with its line.

#include <gtest/gtest.h>

#include "statements/families.h"
#include "helpers.h"

namespace vok {
namespace {

using test::program;

// One print program with what it must produce; errors defaults to empty, so a case that succeeds
// gives only its records.
struct PrintCase {
    const char* body;
    // Each record is the printed text with an optional colour number, left as {} where the line
    // has no c=.
    std::vector<OutputRecord> output;
    std::vector<Diag> errors = {};
};

// Variables for the print tests come from the host's extra entries, so print is tested
// on its own: a = [1, 2], t = "hi", n = 5, r = 2.5, b = true, nested = [1, 'a', [2]], e = [].
std::vector<std::pair<std::string, Value>> fixture_vars() {
    // handy, h and y are here for the join cases: a name that contains "and" gets cut there, and h
    // and y then supply the values H and Y.
    return {
        {"a", make_list({Int{1}, Int{2}})},
        {"t", std::string("hi")},
        {"n", Int{5}},
        {"r", 2.5},
        {"b", true},
        {"nested", make_list({Int{1}, std::string("a"), make_list({Int{2}})})},
        {"e", make_list()},
        {"handy", std::string("whole")},
        {"h", std::string("H")},
        {"y", std::string("Y")},
    };
}

// Runs the body wrapped by program with no host callbacks and the fixture variables as extra
// entries, then compares both the records and the diagnostics; each expectation streams the body,
// so a failing case names itself.
void check(const PrintCase& c) {
    RunResult r = run_vok(program(c.body), {}, fixture_vars());
    EXPECT_EQ(r.output, c.output) << c.body;
    EXPECT_EQ(r.errors, c.errors) << c.body;
}

// Prefixes the expected diagnostics begin with; each ends in a space before the detail text.
const std::string ENTITY = "Entity missing. 实体缺失（找不到这东西）。 ";
const std::string TYPE = "Type mismatch. 类型不匹配（不能直接打印数字）。 ";
const std::string SYNTAX = "Syntax noise detected. 检测到语法噪音（多余的符号）。 ";
const std::string SIGNAL = "Signal unknown. 未知信号（这是啥？）。 ";

// Literals print exactly as written, so 007, -3.50 and full-width digits keep their form. c=031 is
// read as 31, a # inside quotes is plain text, and an empty string still gives one empty record.
TEST(PrintForms, LiteralsNumbersAndColours) {
    const PrintCase cases[] = {
        {"print(\"你好 VOK\")", {{"你好 VOK", {}}}},
        {"print ( \"spaced\" ) c = 31", {{"spaced", 31}}},
        {"print(\"\")", {{"", {}}}},
        {"print(007)", {{"007", {}}}},
        {"print(-3.50)", {{"-3.50", {}}}},
        {"print(１２)", {{"１２", {}}}},
        {"print(42)c=36", {{"42", 36}}},
        {"print(\"x\") c=031", {{"x", 31}}},
        {"print(\"a#b\") c=32", {{"a#b", 32}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Blanks of every kind may stand between `print`, the bracket and what it holds; the
// forms a line is offered to are chosen by its first character, so these must still reach theirs.
TEST(PrintForms, BlanksOfEveryKindAroundTheBracket) {
    // The cases cover a tab, a no-break space and an ideographic space, each placed before or
    // after the bracket.
    const PrintCase cases[] = {
        {"print(\t\"tab\")", {{"tab", {}}}},
        {"print(\u00A0\"nbsp\")", {{"nbsp", {}}}},
        {"print\u3000(n)", {{"5", {}}}},
        {"print(\u3000str a) c=35", {{"1,2", 35}}},
        {"print( \u00A0-7 )", {{"-7", {}}}},
        {"print\t(\u3000t and \"!\")", {{"hi!", {}}}},
        {"print(\t/len/t)", {{"2", {}}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// A boolean prints as True, and ver comes from the run's environment rather than the fixture. A
// list prints its items run together (12), while str puts commas between them. Inner lists keep
// their brackets, and int N picks the zero-based item N, so int 1 a gives 2.
TEST(PrintForms, VariablesListsAndElements) {
    const PrintCase cases[] = {
        {"print(t)", {{"hi", {}}}},
        {"print(n) c=33", {{"5", 33}}},
        {"print(r)", {{"2.5", {}}}},
        {"print(b)", {{"True", {}}}},
        {"print(ver)", {{"1.2", {}}}},
        {"print(a)", {{"12", {}}}},
        {"print(str a)", {{"1,2", {}}}},
        {"print(str a) c=35", {{"1,2", 35}}},
        {"print(str t)", {{"hi", {}}}},
        {"print(nested)", {{"1a[2]", {}}}},
        {"print(str nested)", {{"1,a,[2]", {}}}},
        {"print(int 1 a)", {{"2", {}}}},
        {"print(int 2 nested) c=34", {{"[2]", 34}}},
        {"print(handy)", {{"whole", {}}}},  // a name holding "and" is still one name here
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(PrintForms, JoinedTexts) {
    // and joins its parts with or without spaces around it, and lists join in their plain form.
    // handy and t prints HYhi because every and is a cut, even one inside a name.
    const PrintCase cases[] = {
        {"print(\"n=\" and n)", {{"n=5", {}}}},
        {"print(\"n=\"and n and\"!\") c=32", {{"n=5!", 32}}},
        {"print(t and a)", {{"hi12", {}}}},
        {"print('single' and t)", {{"singlehi", {}}}},
        {"print(handy and t)", {{"HYhi", {}}}},  // handy is cut into h and y
        {"print(nested and t)", {{"1a[2]hi", {}}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(PrintForms, RuntimeMessagesStopTheProgramAtTheStatementLine) {
    const PrintCase cases[] = {
        {"print(\"before\")\nprint(\"x\") c=38\nprint(\"after\")",
         {{"before", {}}},
         {{3, TYPE + "色号 38 超出范围（可用 30-37）"}}},
        {"print(n) c=29", {}, {{2, TYPE + "色号 29 超出范围（可用 30-37）"}}},
        {"print(nope)", {}, {{2, ENTITY + "变量 'nope' 未定义"}}},
        {"print(str nope) c=31", {}, {{2, ENTITY + "变量 'nope' 未定义"}}},
        {"print(\"a\" and nope)", {}, {{2, ENTITY + "变量 'nope' 未定义"}}},
        {"print(int 2 a)", {}, {{2, ENTITY + "列表 'a' 没有第 2 个元素（范围 0~1）"}}},
        {"print(int 0 e)", {}, {{2, ENTITY + "列表 'e' 没有第 0 个元素（范围 0~-1）"}}},
        {"print(int 0 t)", {}, {{2, TYPE + "'t' 不是列表，不能用 print(int 0 t)"}}},
        {"print(int 0 nope)", {}, {{2, ENTITY + "变量 'nope' 未定义"}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// A single-quoted literal on its own is refused, though one inside a join works. The cut at and
// also splits "band" inside its quotes. A rewrite statement inside print, or text after
// print(...), gets the syntax message with its hint. With a space before the bracket, trailing
// text falls to the unknown-signal error.
TEST(PrintForms, LinesThatAreNotPrintStatements) {
    const PrintCase cases[] = {
        {"print('single')", {}, {{2, SIGNAL + "print('single')"}}},
        {"print()", {}, {{2, SIGNAL + "print()"}}},
        {"print(a b)", {}, {{2, SIGNAL + "print(a b)"}}},
        {"print(\"band\" and t)", {}, {{2, SIGNAL + "print(\"band\" and t)"}}},
        {"print(\"a\" and )", {}, {{2, SIGNAL + "print(\"a\" and )"}}},
        {"print(/str/a/b/)",
         {},
         {{2, SYNTAX + "print(/str/a/b/)（/str/名字/b/、/s/、/and/、/take/.../to/ 是改写语句，不能放进 print()。请单独写命令（如 "
                       "/str/a/b/）后再用 print(a) 查看结果）"}}},
        {"print(\"a\") /m/b/x=1", {}, {{2, SYNTAX + "print(\"a\") /m/b/x=1（VOK 一行只能写一条语句，请把 print 和后面的语句分行写）"}}},
        {"print(\"a\")按钮", {}, {{2, SYNTAX + "print(\"a\")按钮（VOK 一行只能写一条语句，请把 print 和后面的语句分行写）"}}},
        {"print (\"a\") sm:x", {}, {{2, SIGNAL + "print (\"a\") sm:x"}}},  // only `print(` itself is refused
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(PrintForms, StringReadsInsidePrintMakeTheirOwnNodes) {
    auto r = parse(program("print(/len/a)\nprint( /str/t/0 )\nprint(/str/t/about/i j )"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.tree[0]->type, NodeKind::STR_LEN);
    EXPECT_EQ(r.tree[1]->type, NodeKind::STR_CHAR);
    EXPECT_EQ(*r.tree[1]->more().index, 0);
    EXPECT_EQ(r.tree[2]->type, NodeKind::STR_ABOUT);
    EXPECT_EQ(*r.tree[2]->more().sub, "i j");
    EXPECT_EQ(r.tree[2]->line, 4);
}

// Only lowercase and is a cut, so "y AND" is one part that is neither a name nor a literal, and
// the whole result is empty. Quotes are stripped from literal text, an empty literal stays as an
// empty part, and a text with no cut or with nothing after its last and is refused.
TEST(ConcatParts, CutAtEveryAndWhereverItStands) {
    auto parts = _parse_concat_parts("\"x\"and y AND");
    EXPECT_FALSE(parts.has_value());  // "y AND" is neither a name nor a literal
    parts = _parse_concat_parts(" 'a' and b and \"\" ");
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 3u);
    EXPECT_FALSE((*parts)[0].is_ref);
    EXPECT_EQ((*parts)[0].text, "a");
    EXPECT_TRUE((*parts)[1].is_ref);
    EXPECT_EQ((*parts)[2].text, "");
    EXPECT_FALSE(_parse_concat_parts("no cut here").has_value());
    EXPECT_FALSE(_parse_concat_parts("a and").has_value());
}

}  // namespace
}  // namespace vok
