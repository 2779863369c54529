// Popup blocks: what a block parses into, every message a block can earn, the merge of
// blocks written over several lines, and the popup actions a run collects.

#include <gtest/gtest.h>

#include <tuple>

#include "statements/families.h"
#include "helpers.h"

namespace vok {
namespace {

using test::diagnostics;
using test::program;

const std::string SYNTAX = "Syntax noise detected. 检测到语法噪音（多余的符号）。 ";
const std::string LIB = "Library missing. 库缺失（没导入模块）。 ";
const std::string NEEDS_POP = LIB + "弹窗语法需要先 import pop（在上一行加 import pop）";
const std::string UNCLOSED_LINE = SYNTAX + "弹窗块缺少结尾 {pop}（{pop} 和 {pop} 要成对出现）";
const std::string NO_END = SYNTAX + "弹窗块缺少结尾 {pop}（正确写法: {pop}<ti>标题<ti>...{pop}）";
const std::string EMPTY = SYNTAX + "弹窗块不能为空（正确写法: {pop}<ti>标题<ti><txt>内容<txt>{pop}）";
const std::string HALF_SIZE = SYNTAX + "弹窗尺寸要成对写（/h=高/a=宽，例: /h=300/a=240）";
const std::string STRAY = SYNTAX + "弹窗标签必须写在 {pop}...{pop} 块内（例: {pop}<ti>标题<ti>{pop}）";

std::string bad_size(const std::string& written) {
    return SYNTAX + "弹窗尺寸必须是正数（/h=高/a=宽，例: /h=300/a=240，你写的是 " + written + "）";
}
std::string bad_limit(const std::string& written) {
    return SYNTAX + "弹窗最大元素数必须 ≥1（你写的是 " + written + "）";
}

// A popup record in one line, so a table row can state all of it: title, then each line, button,
// size, limit, switch and default click message that is set.
std::string describe(const PopupSpec& spec) {
    std::string out = "ti=" + spec.title;
    for (const auto& line : spec.lines) {
        out += " " + line.kind + "=" + line.text;
    }
    for (const auto& button : spec.buttons) {
        out += " bot=" + button.text + (button.click ? "->" + *button.click : "");
    }
    if (spec.height || spec.width) {
        out += " size=" + std::to_string(spec.height.value_or(0)) + "x" + std::to_string(spec.width.value_or(0));
    }
    if (spec.max != 9) {
        out += " max=" + std::to_string(spec.max);
    }
    if (spec.toggle) {
        out += " switch=" + spec.toggle->hide + "/" + spec.toggle->show;
    }
    if (spec.click_default) {
        out += " default=" + *spec.click_default;
    }
    return out;
}

// The popup spec record of the single popup statement after `import pop` and `lines`.
std::string parsed_spec(const std::string& lines) {
    ParseResult r = parse(program("import pop\n" + lines));
    if (!r.ok()) {
        return "error: " + r.errors.front().message;
    }
    for (const auto& node : r.tree) {
        if (node->type == NodeKind::POPUP) {
            return describe(*node->more().spec);
        }
    }
    return "no popup";
}

TEST(PopupParse, WhatABlockHolds) {
    const std::pair<const char*, const char*> cases[] = {
        {"{pop}<ti>标题<ti><txt>内容<txt><txt2>小字<txt2><bot>确定<bot>{pop}", "ti=标题 txt=内容 txt2=小字 bot=确定"},
        {"{pop}just words, no tags{pop}", "ti="},
        {"{pop}<ti>a<ti><ti>b</ti>{pop}", "ti=b"},                             // a later title replaces
        {"{pop}<ti size=3>a</ti>x<txt >b<txt>{pop}", "ti=a txt=b"},           // attributes; text outside is ignored
        {"{pop}<ti>never closed{pop}", "ti=never closed"},                    // the value runs to the end
        {"{pop}<br><b1><ti>t<ti>{pop}", "ti=t"},                             // a name must end where the tag does
        {"{pop}<txt>  a<txt2>b  <txt>{pop}", "ti= txt=a<txt2>b"},            // only its own name closes a tag
        {"{pop}/h=300/a=240<ti>t<ti>{pop}", "ti=t size=300x240"},
        {"{pop}/h = 300 /a= 240{pop}", "ti= size=300x240"},
        {"{pop}最大 3<txt>x<txt>{pop}", "ti= txt=x max=3"},
        {"{pop}<txt>最多最大5个<txt>{pop}", "ti= txt=最多个 max=5"},           // the limit is cut out of the text
        {"{pop}<h>开<L>关<b><txt>x<txt>{pop}", "ti= txt=x switch=开/关"},
        {"{pop}<h> <txt>显示 <txt> <L><txt>隐藏<b>{pop}", "ti= switch=显示/隐藏"},
        {"{pop}<h>a<L>b<b><h>c<L>d<b>{pop}", "ti= switch=a/b"},                // the first switch; the rest is skipped
        {"{pop}<bot>好<bot><cil>一<cil><cil>二<cil>{pop}", "ti= bot=好->二"},  // the later message wins
        {"{pop}<bot>a<bot><cil>x <txt> 点了 <txt> y<cil>{pop}", "ti= bot=a->点了"},
        {"{pop}<cil>先<cil><cil>后<cil><bot>b<bot>{pop}", "ti= bot=b default=先"},
        {"{pop}<bot>a<bot><bot>b<bot><cil>for b<cil>{pop}", "ti= bot=a bot=b->for b"},
    };
    for (const auto& [block, expected] : cases) {
        EXPECT_EQ(parsed_spec(block), expected) << block;
    }
}

TEST(PopupParse, BlocksOverSeveralLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"{pop}\n<ti>标题<ti>\n<txt>第一行\n  第二行<txt>\n{pop}", "ti=标题 txt=第一行\n  第二行"},
        {"  {pop}  \n<ti>t<ti>\n  {pop}", "ti=t"},
        // the switch does not reach over a line break: its tags are then skipped
        {"{pop}\n<h>开\n<L>关<b>\n{pop}", "ti="},
        {"{pop}\n<ti>a ^注释\n仍是注释^ b<ti>\n{pop}", "ti=a  b"},
    };
    for (const auto& [block, expected] : cases) {
        EXPECT_EQ(parsed_spec(block), expected) << block;
    }
}

TEST(PopupParse, Diagnostics) {
    const std::pair<const char*, std::vector<Diag>> cases[] = {
        {"import pop\n{pop}<ti>t<ti>/a=240/h=300{pop}", {{3, HALF_SIZE}}},
        {"import pop\n{pop}/h=300{pop}", {{3, HALF_SIZE}}},
        {"import pop\n{pop}/h=0/a=240{pop}", {{3, bad_size("/h=0/a=240")}}},
        {"import pop\n{pop}/h=-05/a=007{pop}", {{3, bad_size("/h=-5/a=7")}}},
        {"import pop\n{pop}最大0<ti>t<ti>{pop}", {{3, bad_limit("最大0")}}},
        {"import pop\n{pop}最大 00{pop}", {{3, bad_limit("最大00")}}},
        {"import pop\n{pop}/h=0/a=1 最大0{pop}", {{3, bad_size("/h=0/a=1")}}},  // one message per block
        {"import pop\n{pop}{pop}", {{3, EMPTY}}},
        {"import pop\n{pop}  {pop}", {{3, EMPTY}}},
        {"import pop\n{pop}\n\n{pop}\nk=1", {{3, EMPTY}}},
        {"import pop\n{pop} ^nothing^", {{3, EMPTY}}},
        {"import pop\n{pop}<ti>t<ti>", {{3, NO_END}}},
        {"import pop\n{pop}\n<ti>t<ti> ← the rest is a comment\n{pop}", {{3, NO_END}}},
        {"{pop}<ti>t<ti>", {{2, NO_END}}},
        {"{pop}<ti>t<ti>{pop}", {{2, NEEDS_POP}}},
        {"{pop}{pop}", {{2, EMPTY}}},  // the import is asked for only by a block that parses
        {"{pop}<ti>t<ti>{pop}\nimport pop", {{2, NEEDS_POP}}},
        {"<pop>die<pop>", {{2, NEEDS_POP}}},
        {"if 1=1:\n    import pop\n<pop>die<pop>", {}},  // an import counts from its line on, in any block
        {"a = \"<txt>hi\"", {{2, STRAY}}},
        {"print(\"<txt>\")\nx = \"<txt2 big>\"\n<bot>", {{3, STRAY}, {4, STRAY}}},
        {"<b>bold", {{2, "Signal unknown. 未知信号（这是啥？）。 <b>bold"}}},  // <b> alone is no stray tag
    };
    for (const auto& [body, errors] : cases) {
        EXPECT_EQ(diagnostics(program(body)), errors) << body;
    }
}

TEST(PopupParse, LinesKeepTheirNumbersAroundBlocks) {
    // An unclosed block: the opening line is reported, its inner lines are parsed as lines
    // of their own and each tag line is a stray tag at its own number.
    EXPECT_EQ(diagnostics(program("import pop\n{pop}\n<ti>t<ti>\n<txt>x<txt>\nprint(\"fine\")\nbad line")),
              (std::vector<Diag>{{3, UNCLOSED_LINE},
                                 {4, STRAY},
                                 {5, STRAY},
                                 {7, "Signal unknown. 未知信号（这是啥？）。 bad line"}}));
    // A closed block stands on its opening line; the lines after it keep their numbers.
    EXPECT_EQ(diagnostics(program("import pop\n{pop}\n<ti>t<ti>\n/h=0/a=1\n{pop}\nbad line")),
              (std::vector<Diag>{{3, bad_size("/h=0/a=1")}, {7, "Signal unknown. 未知信号（这是啥？）。 bad line"}}));
    // Without the entry line nothing else is reported, the unclosed block included.
    EXPECT_EQ(diagnostics("print(1)\n{pop}"),
              (std::vector<Diag>{{1, "Genesis not found. 找不到创世纪（起源）。 第 1 行必须写 /being/ 作为程序入口"}}));
}

TEST(PopupParse, NextTag) {
    struct Case {
        const char* body;
        size_t from;
        std::optional<std::tuple<std::string, std::string, size_t>> tag;  // name, value, after
    };
    const Case cases[] = {
        {"x<txt>a</txt>y", 0, {{"txt", "a", 13}}},
        {"<txt2>a<txt2>", 0, {{"txt2", "a", 13}}},
        {"<bot k=1>ok", 0, {{"bot", "ok", 11}}},
        {"<ti>a<ti><ti>b<ti>", 9, {{"ti", "b", 18}}},
        {"<ti>a<ti>", 9, std::nullopt},
        {"<tip><i>", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto tag = _pop_next_tag(c.body, c.from);
        ASSERT_EQ(tag.has_value(), c.tag.has_value()) << c.body;
        if (tag) {
            const std::string_view body(c.body);
            const std::string value(body.substr(tag->value_start, tag->value_end - tag->value_start));
            EXPECT_EQ(std::make_tuple(tag->name, value, tag->after), *c.tag) << c.body;
        }
    }
}

std::vector<std::string> popup_actions(const RunResult& r) {
    std::vector<std::string> out;
    for (const auto& action : r.popups) {
        out.push_back(action.action == "open" ? "open " + describe(*action.spec) : action.action);
    }
    return out;
}

TEST(PopupRun, TextsAreFilledInWhenTheStatementRuns) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        // every pass fills in the block as written, with the variables of that pass
        {"n=1\nfor(2):\n    {pop}<ti>第 str n 次<ti><txt>str(n*10)<txt><bot>str n<bot><cil>点 str n<cil>{pop}\n    n = n+1",
         {"open ti=第 1 次 txt=10 bot=1->点 1", "open ti=第 2 次 txt=20 bot=2->点 2"}},
        // a variable changed afterwards does not reach the popup
        {"n=1\n{pop}<ti>str n<ti>{pop}\nn=2", {"open ti=1"}},
        {"s=\"x\"\n{pop}<cil>str s<cil><h>str s<L>str(s+\"y\")<b><txt2>str missing<txt2>{pop}",
         {"open ti= txt2=str missing switch=x/xy default=x"}},
        {"{pop}<ti>a<ti>{pop}\n<pop>die<pop>\n<pop>die<pop>", {"open ti=a", "die", "die"}},
        {"if 1=2:\n    {pop}\n    <ti>hidden<ti>\n    {pop}\nprint(\"x\")", {}},
        {"if 1=1:\n    {pop}\n<ti>shown<ti>\n{pop}", {"open ti=shown"}},  // inner lines' indentation does not matter
    };
    for (const auto& [body, actions] : cases) {
        RunResult r = run_vok(program("import pop\n" + std::string(body)));
        EXPECT_TRUE(r.errors.empty()) << body << (r.errors.empty() ? "" : r.errors.front().message);
        EXPECT_EQ(popup_actions(r), actions) << body;
    }
}

TEST(PopupRun, TheTreeKeepsItsTextsUnfilled) {
    ParseResult parsed = parse(program("import pop\n{pop}<ti>str n<ti>{pop}"));
    ASSERT_TRUE(parsed.ok());
    Env env;
    env.set("n", Int{7});
    OutputList output;
    StageList objects;
    PopupList popups;
    ASSERT_FALSE(_run_nodes(parsed.tree, env, output, objects, nullptr, nullptr, &popups));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].spec->title, "7");
    EXPECT_EQ(parsed.tree[1]->more().spec->title, "str n");
    EXPECT_NE(popups[0].spec, parsed.tree[1]->more().spec);
}

}  // namespace
}  // namespace vok
