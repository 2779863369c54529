// Stage object declarations: the slash form and its attributes and labels, the older 按钮
// form, click bodies, the records a run appends, the program-wide name checks and the
// highlight switch.

#include <gtest/gtest.h>

#include "statements/families.h"
#include "helpers.h"

namespace vok {
namespace {

using test::program;
using test::texts;

// Each head is joined to a detail and compared as a whole string. Colour format errors have no
// head at all, while run-time colour range errors use TYPE.
const std::string IDENTITY = "Identity corrupted. 身份已损坏（名字不纯粹）。 ";
const std::string DOPPEL = "Doppelganger detected. 检测到二重身（重名了）。 ";
const std::string SYNTAX = "Syntax noise detected. 检测到语法噪音（多余的符号）。 ";
const std::string TYPE = "Type mismatch. 类型不匹配（不能直接打印数字）。 ";
const std::string LIB = "Library missing. 库缺失（没导入模块）。 ";
const std::string SIGNAL = "Signal unknown. 未知信号（这是啥？）。 ";
// LABEL_HINT ends each unreadable-label error and ATTR_HINT each unknown-attribute error, after
// the echoed text.
const std::string LABEL_HINT = "（应为 \"文字\" / str 变量 / 变量 / 混合文字）";
const std::string ATTR_HINT = "（可用 c= / x= / y= / img=）";

// What a declaration line should give: the fields, or the error, or (neither) nothing.
struct Fields {
    std::string name;
    std::string text;
    // The defaults match a plain clickable /bot/ declaration: a literal label at 0,0, colour 32
    // and no image. Cases therefore list only what differs.
    std::string kind = "lit";
    double x = 0;
    double y = 0;
    int color = 32;
    std::optional<std::string> image = std::nullopt;
    bool clickable = true;
};

// When fields and error are both empty, the line is no declaration at all, and _parse_bot_line
// leaves it to other passes.
struct DeclCase {
    const char* line;
    std::optional<Fields> fields;
    std::optional<std::string> error = std::nullopt;
};

// hidden is not in Fields because any freshly parsed or freshly run declaration is expected to
// start shown.
void expect_fields(const StageObject& got, const Fields& want, const char* line) {
    EXPECT_EQ(got.name, want.name) << line;
    EXPECT_EQ(got.text, want.text) << line;
    EXPECT_EQ(got.text_kind, want.kind) << line;
    EXPECT_EQ(got.x, want.x) << line;
    EXPECT_EQ(got.y, want.y) << line;
    EXPECT_EQ(got.color, want.color) << line;
    EXPECT_EQ(got.image, want.image) << line;
    EXPECT_EQ(got.clickable, want.clickable) << line;
    EXPECT_FALSE(got.hidden) << line;
}

// Compares the error first, then demands fields exactly when the case has them. The ASSERT ends
// this call before missing fields could be read.
void check(const DeclCase& c) {
    BotLine got = _parse_bot_line(c.line);
    EXPECT_EQ(got.error, c.error) << c.line;
    ASSERT_EQ(got.fields.has_value(), c.fields.has_value()) << c.line;
    if (c.fields) {
        expect_fields(*got.fields, *c.fields, c.line);
    }
}

// Keys ignore case and surrounding spaces. x clamps to 240 and y to -180, a repeated key keeps its
// last value, and full-width and Arabic-Indic digits read as 12 and -3. An overflowing x clamps
// instead of failing, and c=38 parses because the colour range is enforced only at run time.
TEST(Declarations, AttributesInAnyOrderAndCaseWithClamping) {
    const DeclCase cases[] = {
        {"/bot/hello/txt/\"你好\"/c=31/x=0/y=0", Fields{"hello", "你好", "lit", 0, 0, 31}},
        {"/p/A/txt/\"A\"/x=0/y=0", Fields{.name = "A", .text = "A", .clickable = false}},
        {"/bot/b/txt//x=0/y=0", Fields{.name = "b", .text = ""}},  // a plain coloured block
        {"/bot/b/txt/\"b\"/Y = -999/ X=300 /C=35", Fields{"b", "b", "lit", 240, -180, 35}},
        {"/bot/b/txt/\"b\"/x=1/x=-2/y=7", Fields{"b", "b", "lit", -2, 7}},  // the later one wins
        {"/bot/b/txt/\"b\"/x=１２/y=-٣", Fields{"b", "b", "lit", 12, -3}},  // any decimal digits
        {"/bot/b/txt/\"b\"/x=99999999999999999999999", Fields{"b", "b", "lit", 240, 0}},
        {"/bot/b/txt/\"b\"/c=38", Fields{"b", "b", "lit", 0, 0, 38}},  // refused only when it runs
        {"  /bot/b/txt/\"b\"  ", Fields{"b", "b"}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// img= or 图= takes a path in double quotes, single quotes or none. An empty value leaves no image,
// and mismatched quotes stay part of the path.
TEST(Declarations, ImagePaths) {
    const DeclCase cases[] = {
        {"/bot/b/txt/\"b\"/img=\"pics/a.png\"", Fields{.name = "b", .text = "b", .image = "pics/a.png"}},
        {"/bot/b/txt/\"b\"/img=a.png", Fields{.name = "b", .text = "b", .image = "a.png"}},
        {"/bot/b/txt/\"b\"/img=\"a.png\"", Fields{.name = "b", .text = "b", .image = "a.png"}},
        {"/bot/b/txt/\"b\"/IMG='a.gif'", Fields{.name = "b", .text = "b", .image = "a.gif"}},
        {"/bot/b/txt/\"b\"/图 = \"C:\\a b.png\"", Fields{.name = "b", .text = "b", .image = "C:\\a b.png"}},
        {"/bot/b/txt/\"b\"/img=\"\"", Fields{.name = "b", .text = "b"}},
        {"/bot/b/txt/\"b\"/img=", Fields{.name = "b", .text = "b"}},
        {"/bot/b/txt/\"b\"/img=\"a.png'", Fields{.name = "b", .text = "b", .image = "\"a.png'"}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// The first segment after txt is the label. A quoted literal keeps any slash and is never filled
// in, a lone name or str name reads a variable, and text mixing str with other words becomes
// interpolate with the label kept verbatim. Unquoted text runs across later segments until one
// reads as an attribute.
TEST(Declarations, LabelsAreLiteralsVariablesOrTemplates) {
    const DeclCase cases[] = {
        {"/bot/b/txt/\"a/b\"/x=1", Fields{"b", "a/b", "lit", 1}},  // a quoted slash stays
        {"/bot/b/txt/'it\"s'", Fields{"b", "it\"s"}},
        {"/bot/b/txt/\"str score\"", Fields{"b", "str score"}},  // quoted words are never filled in
        {"/bot/b/txt/score", Fields{"b", "score", "var"}},
        {"/bot/b/txt/str   score /c=30", Fields{"b", "score", "var", 0, 0, 30}},
        {"/bot/b/txt/得分: str score/满分/c=33", Fields{"b", "得分: str score/满分", "interpolate", 0, 0, 33}},
        {"/bot/b/txt/合计 str(a+1) 个", Fields{"b", "合计 str(a+1) 个", "interpolate"}},
        {"/bot/b/txt/\"x\" and str y", Fields{"b", "\"x\" and str y", "interpolate"}},
        // the first segment is text whatever it holds
        {"/bot/b/txt/x=0/y=0", std::nullopt, TYPE + "按钮文字无法识别: x=0" + LABEL_HINT},
        {"/bot/b/txt/hello world", std::nullopt, TYPE + "按钮文字无法识别: hello world" + LABEL_HINT},
        // str written straight after a Chinese character is no template
        {"/bot/b/txt/得分str score", std::nullopt, TYPE + "按钮文字无法识别: 得分str score" + LABEL_HINT},
        {"/bot/b/txt/a/b/c=31", std::nullopt, TYPE + "按钮文字无法识别: a/b" + LABEL_HINT},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Colour format errors have no SYNTAX head and echo the key in lower case. Unknown attributes are
// echoed without their value or spaces, so "size = 3" becomes size=.
TEST(Declarations, AttributeErrors) {
    const DeclCase cases[] = {
        {"/bot/b/txt/\"b\"/c=-1", std::nullopt, "按钮色号必须是整数: c=-1"},
        {"/bot/b/txt/\"b\"/c=", std::nullopt, "按钮色号必须是整数: c="},
        {"/bot/b/txt/\"b\"/C=3.5", std::nullopt, "按钮色号必须是整数: c=3.5"},
        {"/bot/b/txt/\"b\"/x=abc", std::nullopt, SYNTAX + "按钮坐标必须是整数: x=abc"},
        {"/bot/b/txt/\"b\"/y=1.5", std::nullopt, SYNTAX + "按钮坐标必须是整数: y=1.5"},
        {"/bot/b/txt/\"b\"/size = 3", std::nullopt, SYNTAX + "无法识别的按钮属性: size=" + ATTR_HINT},
        {"/bot/b/txt/\"b\"/c=31/big", std::nullopt, SYNTAX + "无法识别的按钮属性: big" + ATTR_HINT},
        {"/bot/b/txt/\"b\"/x=1/ more words ", std::nullopt, SYNTAX + "无法识别的按钮属性: more words" + ATTR_HINT},
        // an unquoted path with a slash is two segments
        {"/bot/b/txt/\"b\"/img=pics/a.png", std::nullopt, SYNTAX + "无法识别的按钮属性: a.png" + ATTR_HINT},
        // the first error ends the declaration
        {"/bot/b/txt/\"b\"/x=a/c=-1", std::nullopt, SYNTAX + "按钮坐标必须是整数: x=a"},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// A bad name gets IDENTITY, worded for a button or an item, and a wrong txt marker gets SYNTAX
// with the full form. The last four heads give neither fields nor an error.
TEST(Declarations, MalformedHeads) {
    const DeclCase cases[] = {
        {"/bot/1a/txt/\"x\"", std::nullopt, IDENTITY + "按钮名 '1a' 不合法（名字须字母开头，只用字母和数字，禁用下划线）"},
        {"/p/9/txt/x", std::nullopt, IDENTITY + "物品名 '9' 不合法（名字须字母开头，只用字母和数字，禁用下划线）"},
        {"/bot/a/TXT/\"x\"", std::nullopt, SYNTAX + "/bot/a/TXT/\"x\"（正确写法: /bot/名字/txt/内容/c=色号/x=坐标/y=坐标）"},
        {"/p/a/\"x\"", std::nullopt, SYNTAX + "/p/a/\"x\"（正确写法: /bot/名字/txt/内容/c=色号/x=坐标/y=坐标）"},
        {"/bot/名字/txt/x", std::nullopt},
        {"/bot/a b/txt/x", std::nullopt},
        {"/bot/abc", std::nullopt},
        {"/BOT/a/txt/x", std::nullopt},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Splitting respects quotes: a slash inside quotes stays in its segment, and an unclosed quote
// runs to the end. Empty input and trailing slashes give empty segments. _unquote trims, strips
// only a matching pair of quotes, and gives nullopt when nothing is left.
TEST(Declarations, SegmentsAndUnquoting) {
    using Segments = std::vector<std::string>;
    EXPECT_EQ(_split_bot_segments("a/\"b/c\"/d"), (Segments{"a", "\"b/c\"", "d"}));
    EXPECT_EQ(_split_bot_segments("'it\"s/x'/y"), (Segments{"'it\"s/x'", "y"}));
    EXPECT_EQ(_split_bot_segments("\"open/to/the end"), (Segments{"\"open/to/the end"}));
    EXPECT_EQ(_split_bot_segments("a//"), (Segments{"a", "", ""}));
    EXPECT_EQ(_split_bot_segments(""), (Segments{""}));

    EXPECT_EQ(_unquote("  \"a b\"  "), "a b");
    EXPECT_EQ(_unquote("'x'"), "x");
    EXPECT_EQ(_unquote("\"x'"), "\"x'");
    EXPECT_EQ(_unquote("\""), "\"");
    EXPECT_EQ(_unquote("\"\""), std::nullopt);
    EXPECT_EQ(_unquote("   "), std::nullopt);
}

// Lines that _parse_bot_line skips are reported by the general pass. The Chinese name and this 按钮
// line get CHINESE_NAME_LINE_MESSAGE, and the spaced name gets plain SIGNAL.
TEST(Declarations, LinesThatAreNoDeclarationReachTheUnrecognisedPass) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"/bot/名字/txt/\"x\"", CHINESE_NAME_LINE_MESSAGE + "/bot/名字/txt/\"x\""},
        {"/bot/a b/txt/\"x\"", SIGNAL + "/bot/a b/txt/\"x\""},
        {"按钮 go \"开始\" y=1 x=2", CHINESE_NAME_LINE_MESSAGE + "按钮 go \"开始\" y=1 x=2"},
    };
    for (const auto& [line, message] : cases) {
        EXPECT_EQ(parse(program(line)).errors, (std::vector<Diag>{{2, message}})) << line;
    }
}

// The older form is 按钮 name "text" followed by space-separated x=, y=, c= and 图=, with an optional
// closing colon. y=-500 clamps to -180, an empty 图 leaves no image, and the colour defaults to 32.
TEST(Declarations, OlderButtonForm) {
    ParseResult parsed = parse(program("按钮 go \"开 始\" x=10 y=-500 c=-3 图=\"p.png\":\n按钮 b \"\" x = 1 y = 2 图=\"\""));
    ASSERT_TRUE(parsed.ok());
    const Node& go = *parsed.tree[0];
    EXPECT_EQ(go.type, NodeKind::BUTTON);
    EXPECT_EQ(go.text, "开 始");
    EXPECT_EQ(go.more().text_kind, "lit");
    EXPECT_EQ(go.more().x, Value{Int{10}});
    EXPECT_EQ(go.more().y, Value{Int{-180}});
    EXPECT_EQ(go.color(), -3);
    EXPECT_EQ(go.more().image, "p.png");
    const Node& b = *parsed.tree[1];
    EXPECT_EQ(b.color(), 32);
    EXPECT_EQ(b.more().image, std::nullopt);

    // The negative colour is taken by the parser and refused when the declaration runs.
    RunResult r = run_vok(program("按钮 b \"x\" x=0 y=0\n按钮 go \"开始\" x=10 y=5 c=-3"));
    // Only the second declaration fails at run time; the first one's record stays on the stage.
    EXPECT_EQ(r.errors, (std::vector<Diag>{{3, TYPE + "按钮色号 -3 超出范围（可用 30-37）"}}));
    ASSERT_EQ(r.stage->size(), 1u);
    EXPECT_EQ(r.stage->at(0)->name, "b");
}

// c=37 is the top of the accepted range. c=38 fails when it runs and stops the program, so only
// the records and output before it remain. score is stored as label text of kind var even though
// no score exists.
TEST(Declarations, RunningAppendsRecordsAndChecksTheColour) {
    RunResult r = run_vok(program("/bot/a/txt/\"A\"/c=37/x=-3/y=4/img=a.png\n/p/p/txt/score\nprint(\"on\")\n"
                                  "/bot/bad/txt/\"x\"/c=38\nprint(\"never\")"));
    EXPECT_EQ(r.errors, (std::vector<Diag>{{5, TYPE + "按钮色号 38 超出范围（可用 30-37）"}}));
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"on"});
    ASSERT_EQ(r.stage->size(), 2u);
    expect_fields(*r.stage->at(0), Fields{"a", "A", "lit", -3, 4, 37, "a.png"}, "a");
    expect_fields(*r.stage->at(1), Fields{.name = "p", .text = "score", .kind = "var", .clickable = false}, "p");
    EXPECT_EQ(r.env->buttons, r.stage);  // __buttons__ is the run's very list
}

// The declaration runs on each pass, so the loop appends three distinct records, each holding the
// one-statement click body.
TEST(Declarations, ADeclarationInALoopAddsARecordOnEveryPass) {
    RunResult r = run_vok(program("for(3):\n    /bot/b/txt/\"b\"\n        print(\"clicked\")"));
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.stage->size(), 3u);
    for (const auto& record : *r.stage) {
        EXPECT_EQ(record->name, "b");
        EXPECT_EQ(record->body.size(), 1u);
    }
    EXPECT_NE(r.stage->at(0), r.stage->at(1));
}

// Declaration bodies hang under their declaration node, so the tree holds /bot/a, the binding,
// /p/q and the final print.
TEST(Declarations, RecordsHoldTheTreesOwnBodies) {
    ParseResult parsed = parse(program("/bot/a/txt/\"A\"\n    print(\"one\")\n    print(\"two\")\n/e/a/e/#print(\"t\")\n"
                                       "/p/q/txt/\"Q\"\n    print(\"item body\")\nprint(\"after\")"));
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed.tree.size(), 4u);  // the declarations' bodies are not top-level statements
    Env env;
    OutputList output;
    StageList objects;
    // The test expects false here. Only the top-level print runs, and the records' bodies and
    // touch lists compare equal to the tree's.
    ASSERT_FALSE(_run_nodes(parsed.tree, env, output, objects));
    EXPECT_EQ(texts(output), std::vector<std::string>{"after"});  // bodies do not run on declaration
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->body, parsed.tree[0]->body);
    EXPECT_EQ(objects[0]->touch, parsed.tree[0]->more().touch);
    ASSERT_EQ(objects[0]->touch.size(), 1u);
    EXPECT_EQ(objects[1]->body.size(), 1u);
    EXPECT_FALSE(objects[1]->clickable);
}

// run_handler gets a throwaway list plus the run's stage as a second target. The nested
// declaration goes into both as the same record, so a change through either holder shows in the
// other.
TEST(Declarations, AClickBodyDeclaresIntoBothListsWithOneRecord) {
    RunResult r = run_vok(program("/bot/a/txt/\"A\"\n    /bot/extra/txt/\"E\"/x=5"));
    ASSERT_EQ(r.stage->size(), 1u);
    StageList throwaway;
    OutputList output;
    ASSERT_FALSE(run_handler(r.stage->at(0)->body, *r.env, output, throwaway, r.stage.get()));
    ASSERT_EQ(throwaway.size(), 1u);
    ASSERT_EQ(r.stage->size(), 2u);
    EXPECT_EQ(throwaway[0], r.stage->at(1));  // one record, two holders
    EXPECT_EQ(r.stage->at(1)->x, 5);
}

struct CheckCase {
    const char* body;
    std::vector<Diag> errors;
};

// Each clash is reported once, on the later of the two conflicting lines; a third declaration adds
// nothing. Clashes are found between declarations and variables in either order, including
// declarations inside click bodies. A loop's repeated declaration, and a reserved word used as a
// name, are accepted.
TEST(Declarations, NameChecksReportEachNameOnce) {
    const std::string in_use = "，请换一个名字";
    const CheckCase cases[] = {
        {"/bot/a/txt/\"1\"\n/bot/a/txt/\"2\"\n/p/a/txt/\"3\"",
         {{3, DOPPEL + "按钮名 'a' 重复（已在第 2 行声明）" + in_use}}},
        {"a = 1\n/bot/a/txt/\"x\"\n/bot/a/txt/\"y\"\na = 2",
         {{3, DOPPEL + "按钮名 'a' 和变量名冲突（变量 a 已在第 2 行定义）" + in_use}}},
        {"/p/a/txt/\"x\"\na = 1\na = 2\n/bot/a/txt/\"y\"",
         {{3, DOPPEL + "变量名 'a' 和按钮名冲突（按钮 a 已在第 2 行声明）" + in_use}}},
        // a declaration in a click body counts like any other line
        {"/bot/a/txt/\"x\"\n    /bot/b/txt/\"y\"\n    b = 3",
         {{4, DOPPEL + "变量名 'b' 和按钮名冲突（按钮 b 已在第 3 行声明）" + in_use}}},
        // the checks run whatever else is wrong, and the list is sorted by line
        {"/bot/a/txt/\"x\"\n???\n/bot/a/txt/\"y\"", {{3, SIGNAL + "???"}, {4, DOPPEL + "按钮名 'a' 重复（已在第 2 行声明）" + in_use}}},
        {"/bot/a/txt/\"x\"\n/bot/a/txt/\"y\"\n/bot/b/txt/\"x\"\nb = 1",
         {{3, DOPPEL + "按钮名 'a' 重复（已在第 2 行声明）" + in_use},
          {5, DOPPEL + "变量名 'b' 和按钮名冲突（按钮 b 已在第 4 行声明）" + in_use}}},
        // only plain assignments that are a line's own statement count
        {"import bm\nn = bm/1/3\n/bot/n/txt/\"x\"", {}},
        {"k = 1 # print(k)\n/bot/k/txt/\"x\"", {}},
        {"/def/(f)/v/p#print(p)\n/bot/p/txt/\"x\"\ndef f /p=1", {}},
        {"for(3):\n    /bot/b/txt/\"b\"", {}},
        {"/bot/if/txt/\"reserved words are fine\"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(program(c.body)).errors, c.errors) << c.body;
    }
}

// The import ignores case and creates botlight set to 1, and botlight_0 and botlight_1 switch it;
// without the import the variable does not exist. At parse time the switch needs an earlier
// import, only the suffixes 0 and 1 are accepted, and even an assignment to a botlight_ name is
// refused.
TEST(Botlight, ImportAndSwitch) {
    RunResult r = run_vok(program("Import BotLight\nprint(botlight)\nbotlight_0\nprint(botlight)\nbotlight_1\nprint(botlight)"));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(texts(r.output), (std::vector<std::string>{"1", "0", "1"}));
    EXPECT_EQ(run_vok(program("print(\"no import, no entry\")")).env->find("botlight"), nullptr);

    const CheckCase cases[] = {
        {"botlight_1\nimport botlight", {{2, LIB + "botlight 需要先 import botlight（在第 2 行之前加一行 import botlight）"}}},
        {"import botlight\nbotlight_2", {{3, SYNTAX + "botlight_2（正确写法: botlight_0 关闭高亮 / botlight_1 开启高亮）"}}},
        {"botlight_x = 1", {{2, SYNTAX + "botlight_x = 1（正确写法: botlight_0 关闭高亮 / botlight_1 开启高亮）"}}},
        {"if 1=1:\n    import botlight\nbotlight_0", {}},  // the flag follows the text, not the blocks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(program(c.body)).errors, c.errors) << c.body;
    }
}

// Codes too large for a small integer are shown as written when they are refused.
TEST(Declarations, LargeColourCodesAreRefusedWithTheirOwnDigits) {
    for (const char* body : {"/bot/N/txt/\"a\"/c=99999999999", "按钮 N \"a\" x=0 y=0 c=-99999999999"}) {
        RunResult r = run_vok(program(body));
        ASSERT_EQ(r.errors.size(), 1u) << body;
        // The expected digits depend on whether the body holds a minus sign, which only the
        // older-form case does.
        const std::string code = std::string(body).find('-') != std::string::npos ? "-99999999999" : "99999999999";
        EXPECT_EQ(r.errors[0].message, TYPE + "按钮色号 " + code + " 超出范围（可用 30-37）") << body;
    }
}

}  // namespace
}  // namespace vok
