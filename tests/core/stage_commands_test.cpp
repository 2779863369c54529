// Stage commands: hide and show, jumps, slides (and their pairing with a wait), relative
// moves through xym, touch bindings, the parse-time checks on their targets, and click
// and touch bodies run as events afterwards.

#include <gtest/gtest.h>

#include "statements/families.h"
#include "helpers.h"

namespace vok {
namespace {

using test::program;
using test::texts;

// Each constant is the fixed head of one kind of diagnostic. Expected messages below are this head
// plus a detail, compared as whole strings, so spacing and punctuation must match exactly.
const std::string SYNTAX = "Syntax noise detected. 检测到语法噪音（多余的符号）。 ";
const std::string BRACKET = "Bracket incomplete. 括号不完整（有头无尾）。 ";
const std::string TARGET = "Target void. 目标为空（藏了个寂寞）。 ";
const std::string ENTITY = "Entity missing. 实体缺失（找不到这东西）。 ";
const std::string CASE = "Case sensitive. 大小写敏感（VOK 很挑剔）。 ";
const std::string GHOST = "Ghost not found. 找不到幽灵（想显示个不存在的）。 ";
const std::string LIB = "Library missing. 库缺失（没导入模块）。 ";
const std::string SIGNAL = "Signal unknown. 未知信号（这是啥？）。 ";
const std::string ARG = "Argument error. 参数错误（给多了或给少了）。 ";
// For a malformed relative move, this hint is the whole detail, so those messages do not echo the
// offending line the way most others do.
const std::string XYM_HINT = "坐标移动写法: /xym/名字/x+100 或 /xym/名字/y-50（x/y 后跟 +/-数字）";
// For a malformed jump, this hint follows the echoed command, as in SYNTAX + "/m/A/x=1" +
// JUMP_HINT.
const std::string JUMP_HINT = "（正确写法: /m/名字/x=N/y=M 或音乐 /m/\"歌.mp3\"/m/）";

// Line 2 declares A, so the commands below have an object to name.
const std::string A = "/bot/A/txt/\"A\"\n";

// One parse-only case: the program body and the complete list of diagnostics it must give. An
// empty list demands a clean parse, and extra, missing or reordered errors fail the case.
struct CheckCase {
    std::string body;
    std::vector<Diag> errors;
};

// Wraps each body with program(), compares the parser's whole error list and prints the body on
// failure, so a broken case can be found among many.
void check_parse(const std::vector<CheckCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(parse(program(c.body)).errors, c.errors) << c.body;
    }
}

// Hide is /h/name/h/ and show is /L/name/L/, and the two fail differently. A missing closer is
// BRACKET for hide but SYNTAX for show, and a bad name is TARGET for hide but SYNTAX for show. A
// lower-case l is CASE, while an upper-case H is not recognised at all and falls to SIGNAL.
TEST(StageCommands, HideAndShowForms) {
    check_parse({
        {A + "/h/A/h/\n/L/A/L/", {}},
        {A + "/h/A", {{3, BRACKET + "/h/A（正确写法: /h/名字/h/，结尾别忘了 /h/）"}}},
        {A + "/h/A/", {{3, BRACKET + "/h/A/（正确写法: /h/名字/h/，结尾别忘了 /h/）"}}},
        {A + "/h/", {{3, BRACKET + "/h/（正确写法: /h/名字/h/，结尾别忘了 /h/）"}}},
        {A + "/h/A/h", {{3, TARGET + "/h/A/h（正确写法: /h/名字/h/，名字须字母开头）"}}},
        {A + "/h/1A/h/", {{3, TARGET + "/h/1A/h/（正确写法: /h/名字/h/，名字须字母开头）"}}},
        {A + "/H/A/H/", {{3, SIGNAL + "/H/A/H/"}}},
        {A + "/l/A/L/", {{3, CASE + "/l/A/L/（正确写法: /L/名字/L/，L 必须大写）"}}},
        {A + "/L/A/l/", {{3, CASE + "/L/A/l/（正确写法: /L/名字/L/，L 必须大写）"}}},
        {A + "/l/A/l/", {{3, CASE + "/l/A/l/（正确写法: /L/名字/L/，L 必须大写）"}}},
        {A + "/L/A", {{3, SYNTAX + "/L/A（正确写法: /L/名字/L/，L 必须大写）"}}},
        {A + "/L/1A/L/", {{3, SYNTAX + "/L/1A/L/（正确写法: /L/名字/L/，L 必须大写）"}}},
    });
}

// A jump takes x= then y=, each an integer literal or a variable name, with optional spaces; a
// missing y or a fractional literal is SYNTAX. Slides need an import earlier in the text: sm: asks
// for import sm and /sm/ for import slowmove. Either name, in any case, enables both forms, and an
// import inside a never-taken branch still counts.
TEST(StageCommands, MoveForms) {
    const std::string sm_import = "sm 滑动语法需要先 import sm";
    check_parse({
        {A + "/m/A/x=1/y=-2\n/m/A/x = n / y= m", {}},
        {"/bot/v/txt/\"v\"\n/m/v/x=1/y=2", {}},  // music forms need their own closing /m/
        {A + "/m/A/x=1", {{3, SYNTAX + "/m/A/x=1" + JUMP_HINT}}},
        {A + "/m/A/x=1.5/y=0", {{3, SYNTAX + "/m/A/x=1.5/y=0" + JUMP_HINT}}},
        {A + "sm:/m/A/x=1/y=2\nimport sm",
         {{3, LIB + sm_import + "（在第 3 行之前加一行 import sm）"}}},
        {A + "/sm/A/x=1/y=2", {{3, LIB + "/sm/ 滑动语法需要先 import slowmove（在第 3 行之前加一行 import slowmove）"}}},
        // a malformed slide gets its hint whether or not slides are imported
        {A + "sm:/m/A/x=1", {{3, SYNTAX + "sm:/m/A/x=1（正确写法: sm:/m/名字/x=N/y=M）"}}},
        {A + "import sm\n/sm/A/y=1/x=2", {{4, SYNTAX + "/sm/A/y=1/x=2（正确写法: /sm/名字/x=N/y=M）"}}},
        // either import name enables both slide forms
        {A + "import SlowMove\nsm:/m/A/x=1/y=2\n/sm/A/x=1/y=2", {}},
        {A + "if 1=2:\n    import sm\n/sm/A/x=1/y=2", {}},
        // moves have no parse-time test of their object
        {"/m/nobody/x=1/y=1", {}},
    });
}

// Relative moves need import xym on an earlier line; one placed after the use does not count. The
// step is a lower-case x or y, then + or -, then digits, with spaces allowed around the sign;
// anything else gets the fixed XYM_HINT.
TEST(StageCommands, RelativeMoveForms) {
    check_parse({
        {A + "/xym/A/x+10", {{3, LIB + "坐标移动需要先 import xym（在上一行加 import xym）"}}},
        {A + "/xym/A/x+10\nimport xym", {{3, LIB + "坐标移动需要先 import xym（在上一行加 import xym）"}}},
        {A + "import xym\n/xym/A/x+10\n/xym/A/y - 5", {}},
        {A + "import xym\n/xym/A/X+10", {{4, SYNTAX + XYM_HINT}}},
        {A + "import xym\n/xym/A/x*2", {{4, SYNTAX + XYM_HINT}}},
    });
}

// A touch binding is /e/name/e/ followed directly by # and one statement. The body may be empty or
// blank, but a space before # makes the line malformed. A declaration is no statement, so it is
// SIGNAL, and an undeclared name is ENTITY.
TEST(StageCommands, TouchForms) {
    check_parse({
        {A + "/e/A/e/#print(\"hit\")\n/e/A/e/\n/e/A/e/#   ", {}},
        {A + "/e/A", {{3, SYNTAX + "触碰事件写法: /e/按钮名或物品名/e/#print(\"...\")（# 后是触碰时执行的语句）"}}},
        {A + "/e/A/e/ #print(\"x\")", {{3, SYNTAX + "触碰事件写法: /e/按钮名或物品名/e/#print(\"...\")（# 后是触碰时执行的语句）"}}},
        {A + "/e/A/e/#???", {{3, SIGNAL + "触碰事件语句无法识别: ???"}}},
        // declarations and imports are not statements of a body
        {A + "/e/A/e/#/bot/B/txt/\"b\"", {{3, SIGNAL + "触碰事件语句无法识别: /bot/B/txt/\"b\""}}},
        {A + "/e/nobody/e/#print(\"x\")",
         {{3, ENTITY + "找不到名为 'nobody' 的东西，无法绑定触碰事件（/e/ 要写在按钮/物品声明之后）"}}},
    });
}

// At parse time, hide and show check that some declaration of the name exists, even inside a click
// body. A missing hide target is ENTITY and a missing show target is GHOST.
TEST(StageCommands, TargetsMustBeDeclaredSomewhere) {
    const std::string hide_none = "找不到名为 'Z' 的东西，无法隐藏（/h/ 只能隐藏已声明的按钮）";
    const std::string show_none = "找不到名为 'Z' 的东西，无法显示（/L/ 只能显示已声明的按钮）";
    check_parse({
        {"/h/Z/h/\n/L/Z/L/", {{2, ENTITY + hide_none}, {3, GHOST + show_none}}},
        {"/bot/B/txt/\"b\"\n    /h/Z/h/", {{3, ENTITY + hide_none}}},
        // the first checks run before the order check, which then does not run
        {"/h/A/h/\n/h/Z/h/\n" + A, {{3, ENTITY + hide_none}}},
        // a command inside a #-group is only looked at when it runs
        {"/h/Z/h/ # print(\"x\")", {}},
    });
    // The #-group command passes the parse check but fails when reached, with a shorter message
    // that lacks the /h/ hint. The run stops there, so the later print gives no output.
    RunResult r = run_vok(program("print(\"a\") # /h/Z/h/\nprint(\"never\")"));
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"a"});
    EXPECT_EQ(r.errors, (std::vector<Diag>{{2, ENTITY + "找不到名为 'Z' 的东西，无法隐藏"}}));
}

// Outside click bodies, a hide or show must come after the name's declaration in the text, and
// loops and if/else branches do not excuse it. A declaration in a branch serves everything after
// the branch, while one in a click body serves only that body. A duplicate declaration is reported
// in place of the order errors.
TEST(StageCommands, HideAndShowMayNotComeBeforeTheDeclarationOutsideClickBodies) {
    // decl_line is the reported line of A's first declaration, which the message names as where A
    // is declared.
    auto early = [](const char* verb, const char* mark, int decl_line) {
        return std::string("不能提前") + verb + " 'A'（按钮 A 在第 " + std::to_string(decl_line) + " 行才声明，请把 /" + mark +
               "/A/" + mark + "/ 写到它后面）";
    };
    check_parse({
        {"/h/A/h/\n/L/A/L/\n/bot/A/txt/\"a\"\n/bot/A/txt/\"b\"",
         {{5, "Doppelganger detected. 检测到二重身（重名了）。 按钮名 'A' 重复（已在第 4 行声明），请换一个名字"}}},
        {"/h/A/h/\n/L/A/L/\n/p/A/txt/\"a\"", {{2, ENTITY + early("隐藏", "h", 4)}, {3, GHOST + early("显示", "L", 4)}}},
        {"for(2):\n    /h/A/h/\n" + A, {{3, ENTITY + early("隐藏", "h", 4)}}},
        {"a = 1\nif a=1:\n    print(\"x\")\nelse:\n    /L/A/L/\n" + A, {{6, GHOST + early("显示", "L", 7)}}},
        // inside a click body no order is needed, also in blocks nested there
        {"/bot/B/txt/\"b\"\n    /h/A/h/\n    if 1=1:\n        /L/A/L/\n" + A, {}},
        // a declaration inside a branch counts for what follows the branch
        {"a = 1\nif a=1:\n    /bot/A/txt/\"a\"\n/h/A/h/", {}},
        // a declaration inside a click body counts only inside that body
        {"/bot/B/txt/\"b\"\n    /bot/A/txt/\"a\"\n    /h/A/h/\n/h/A/h/",
         {{5, ENTITY + "不能提前隐藏 'A'（按钮 A 在第 3 行才声明，请把 /h/A/h/ 写到它后面）"}}},
        // function bodies and #-groups are not looked into
        {"/def/(f)#/h/A/h/\n/h/A/h/ # print(\"x\")\n" + A, {}},
    });
}

// With two records named A, every hide, show and jump acts on the first record only. The trace:
// x=n/y=t with 3.9 and "-12.7" gives 3 and -12, x=500/y=-999 clamps to 240 and -180, then
// x=-7/y=nothing gives -7 and 0. The final hide leaves the first record hidden, and the second
// keeps its defaults.
TEST(StageCommands, HideShowAndJumpChangeTheFirstRecordOfTheName) {
    RunResult r = run_vok(program("for(2):\n    /bot/A/txt/\"a\"\n/h/A/h/\nn = 3.9\nt = \"-12.7\"\n"
                                  "/m/A/x=n/y=t\n/m/A/x=500/y=-999\n/m/A/x=-7/y=nothing\n/L/A/L/\n/L/A/L/\n/h/A/h/"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    ASSERT_EQ(r.stage->size(), 2u);
    const StageObject& first = *r.stage->at(0);
    const StageObject& second = *r.stage->at(1);
    EXPECT_TRUE(first.hidden);
    EXPECT_EQ(first.x, -7);
    EXPECT_EQ(first.y, 0);  // an undefined name is 0, without a message
    EXPECT_FALSE(second.hidden);
    EXPECT_EQ(second.x, 0);
    EXPECT_TRUE(r.moves.empty());  // jumps leave no move record

    // The first jump sets 3 and -12. The second takes x from a list, which falls back to 0, and
    // clamps y=500 to 180.
    RunResult steps = run_vok(program(A + "n = 3.9\nt = \"-12.7\"\nl = [1]\n/m/A/x=n/y=t\nprint(\"ok\")\n/m/A/x=l/y=500"));
    ASSERT_TRUE(steps.errors.empty());
    EXPECT_EQ(steps.stage->at(0)->x, 0);  // a list is not a number
    EXPECT_EQ(steps.stage->at(0)->y, 180);

    // Run alone, the first jump shows the conversion: 3.9 becomes 3, and the string "-12.7" is
    // read as a number and becomes -12.
    RunResult first_jump = run_vok(program(A + "n = 3.9\nt = \"-12.7\"\n/m/A/x=n/y=t"));
    EXPECT_EQ(first_jump.stage->at(0)->x, 3);  // truncated toward zero
    EXPECT_EQ(first_jump.stage->at(0)->y, -12);
}

// Jumps, slides and relative moves have no parse-time target check, so an unknown name is only
// reported when the command runs. Jumps and slides name a button in the message, relative moves a
// button or item, and each case expects exactly that one error.
TEST(StageCommands, MissingObjectsFailWhenTheyRun) {
    struct Case {
        std::string body;
        Diag error;
    };
    const Case cases[] = {
        {"/m/Z/x=1/y=1", {2, ENTITY + "找不到名为 'Z' 的按钮，无法移动"}},
        {"import sm\nsm:/m/Z/x=1/y=1", {3, ENTITY + "找不到名为 'Z' 的按钮，无法移动"}},
        {"import xym\n/xym/Z/x+1", {3, ENTITY + "找不到名为 'Z' 的按钮/物品，无法移动"}},
        {"print(\"a\") # /L/Z/L/", {2, GHOST + "找不到名为 'Z' 的东西，无法显示"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_vok(program(c.body)).errors, std::vector<Diag>{c.error}) << c.body;
    }
}

// A slide followed directly by wait(s) takes s as its duration, and that wait is not slept, so the
// sleep hook sees only 0.5 and 2. The first slide clamps x=600 to 240 and takes 1.5. The second
// has a print before its wait, so has_duration is set but duration stays empty. The third carries
// its wait in a #-group, which does not pair.
TEST(StageCommands, SlidesLeaveMoveRecordsAndPairWithAFollowingWait) {
    std::vector<double> pauses;
    HostCallbacks host;
    host.sleep = [&pauses](double s) { pauses.push_back(s); };
    RunResult r = run_vok(program("import sm\n" + A + "sm:/m/A/x=600/y=-3\nwait(1.5)\n/sm/A/x=1/y=2\nprint(\"x\")\n"
                                  "wait(0.5)\nsm:/m/A/x=4/y=4 # wait(2)\n/m/A/x=9/y=9"),
                          host);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    ASSERT_EQ(r.moves.size(), 3u);
    EXPECT_EQ(r.moves[0].x, 240);
    EXPECT_EQ(r.moves[0].y, -3);
    EXPECT_TRUE(r.moves[0].smooth);
    EXPECT_TRUE(r.moves[0].has_duration);
    EXPECT_EQ(r.moves[0].duration, 1.5);
    EXPECT_EQ(r.moves[1].duration, std::nullopt);  // a print stands between
    EXPECT_TRUE(r.moves[1].has_duration);
    EXPECT_EQ(r.moves[2].duration, std::nullopt);  // a #-group does not pair
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 2}));
    // the record keeps its place until the stage animates; the jump after it moves it
    EXPECT_EQ(r.stage->at(0)->x, 9);
    EXPECT_EQ(r.stage->at(0)->y, 9);

    // The same host and pauses vector are reused. Each loop pass pairs its slide with the wait in
    // the body, so three records carry 0.25 and no sleep is added to the two already logged.
    RunResult looped = run_vok(program("import slowmove\n" + A + "for(3):\n    /sm/A/x=1/y=1\n    wait(0.25)"), host);
    ASSERT_EQ(looped.moves.size(), 3u);
    for (const auto& move : looped.moves) {
        EXPECT_EQ(move.duration, 0.25);
    }
    EXPECT_EQ(pauses.size(), 2u);  // no further pauses
}

// y steps run opposite to their sign. From x=230/y=10, x+10 reaches 240 and the next x+10 stays
// clamped at 240. Then y+10 lowers y to 0, y-200 raises it to 200, which clamps to 180, and y +
// 500 drops it to -320, which clamps to -180. Each step leaves an instant move record, and the
// import sets _xym to True.
TEST(StageCommands, RelativeMovesStepAlongOneAxis) {
    RunResult r = run_vok(program("import xym\n/bot/A/txt/\"A\"/x=230/y=10\n/xym/A/x+10\n/xym/A/x+10\n/xym/A/y+10\n"
                                  "/xym/A/y-200\n/xym/A/y + 500"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    EXPECT_EQ(r.stage->at(0)->x, 240);
    EXPECT_EQ(r.stage->at(0)->y, -180);
    ASSERT_EQ(r.moves.size(), 5u);
    // Each record holds the clamped position after its step, so both x steps record 240.
    const std::vector<std::pair<Int, Int>> steps = {{240, 10}, {240, 10}, {240, 0}, {240, 180}, {240, -180}};
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(std::make_pair(r.moves[i].x, r.moves[i].y), steps[i]) << i;
        EXPECT_FALSE(r.moves[i].smooth);
        EXPECT_FALSE(r.moves[i].has_duration);
    }
    EXPECT_EQ(to_text(*r.env->find("_xym")), "True");
}

// Commands inside a /def/ body are checked when the function is parsed, and each error is wrapped
// in body_error on the /def/ line. A slide there still needs an earlier import, and a malformed
// show keeps its own hint.
TEST(StageCommands, CommandsInsideBodies) {
    const std::string body_error = ARG + "函数 f 的函数体第 2 行有错: ";  // the /def/ line
    check_parse({
        {"/def/(f)#sm:/m/A/x=1/y=1", {{2, body_error + LIB + "sm 滑动语法需要先 import sm"}}},
        {"/def/(f)#/sm/A/x=1/y=1", {{2, body_error + LIB + "/sm/ 滑动语法需要先 import slowmove"}}},
        {"/def/(f)#sm:/m/A", {{2, body_error + SYNTAX + "sm:/m/A（正确写法: sm:/m/名字/x=N/y=M）"}}},
        {"/def/(f)#/m/A", {{2, body_error + SYNTAX + "/m/A" + JUMP_HINT}}},
        {"/def/(f)#/l/A/L/", {{2, body_error + CASE + "/l/A/L/（正确写法: /L/名字/L/，L 必须大写）"}}},
        {"/def/(f)#/L/A", {{2, body_error + SYNTAX + "/L/A（正确写法: /L/名字/L/，L 必须大写）"}}},
        // a malformed hide has no hint of its own here
        {"/def/(f)#/h/A", {{2, body_error + SIGNAL + "函数体语句无法识别: /h/A"}}},
        {"import sm\n/def/(f)#sm:/m/A/x=1/y=1#/h/A/h/#/L/A/L/#/m/A/x=1/y=1#/sm/A/x=n/y=2", {}},
    });

    // f hides A and slides it to its argument, so def f /n=7 gives x 7, and the wait in the body
    // pairs to give duration 3. The touch binding is stored but not run, so A stays hidden, and
    // its #-group body parses to one MULTI node.
    RunResult r = run_vok(program("import sm\n" + A + "/def/(f)/v/n\n    /h/A/h/\n    sm:/m/A/x=n/y=2\n    wait(3)\n"
                                  "def f /n=7\n/e/A/e/#/L/A/L/ # /m/A/x=5/y=6"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    EXPECT_TRUE(r.stage->at(0)->hidden);
    ASSERT_EQ(r.moves.size(), 1u);
    EXPECT_EQ(r.moves[0].x, 7);
    EXPECT_EQ(r.moves[0].duration, 3);  // a function body is a statement list of its own
    ASSERT_EQ(r.stage->at(0)->touch.size(), 1u);
    EXPECT_EQ(r.stage->at(0)->touch[0]->type, NodeKind::MULTI);
}

// A is declared inside an if, yet both bindings reach it and the later one replaces the earlier;
// the first even precedes the declaration without an error. C, declared in B's click body, gets an
// empty binding that leaves its touch list empty, while B keeps one binding.
TEST(TouchBinding, LaterBindingsReplaceEarlierOnesWhereverTheDeclarationStands) {
    ParseResult parsed = parse(program("/e/A/e/#print(\"first\")\nif 1=1:\n    /bot/A/txt/\"a\"\n/e/A/e/#print(\"second\")\n"
                                       "/bot/B/txt/\"b\"\n    /p/C/txt/\"c\"\n/e/C/e/\n/e/B/e/#print(\"b\")"));
    ASSERT_TRUE(parsed.ok()) << parsed.errors[0].message;
    // tree[0] and tree[2] are the bindings, tree[1] is the if holding A, and tree[3] is B with C
    // in its click body.
    const Node& a = *parsed.tree[1]->body[0];
    ASSERT_EQ(a.more().touch.size(), 1u);
    EXPECT_EQ(a.more().touch[0]->text, "second");
    const Node& b = *parsed.tree[3];
    const Node& c = *b.body[0];
    EXPECT_TRUE(c.more().touch.empty());  // bound, with an empty body
    ASSERT_EQ(b.more().touch.size(), 1u);
}

// The main run declares go, item and other but not more, and binds touch only on other. Click and
// touch bodies run later through run_button_event against the same stage and environment, so their
// effects land in r's records.
TEST(Events, ClickAndTouchBodiesRunAgainstTheRunsRecords) {
    RunResult r = run_vok(program("import sm\nscore = 1\n/bot/go/txt/\"Go\"\n    /h/item/h/\n    /bot/more/txt/str score/x=5\n"
                                  "    sm:/m/other/x=100/y=50\n    wait(2)\n    print(\"clicked\")\n"
                                  "/p/item/txt/\"I\"\n/bot/other/txt/\"O\"\n/e/other/e/#score = 2\nprint(\"ran\")"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    ASSERT_EQ(r.stage->size(), 3u);
    EXPECT_EQ(get_touch_names(*r.stage), std::vector<std::string>{"other"});

    // Clicking go hides item at index 1 and appends more as a fourth record. Its slide of other
    // pairs with wait(2) inside the click body.
    ButtonEventResult click = run_button_event("go", "click", *r.stage, *r.env);
    EXPECT_EQ(click.error, std::nullopt);
    EXPECT_EQ(texts(click.output), std::vector<std::string>{"clicked"});
    EXPECT_TRUE(r.stage->at(1)->hidden);
    ASSERT_EQ(r.stage->size(), 4u);
    EXPECT_EQ(r.stage->at(3)->name, "more");
    ASSERT_EQ(click.moves.size(), 1u);
    EXPECT_EQ(click.moves[0].name, "other");
    EXPECT_EQ(click.moves[0].duration, 2);

    // The touch body assigns into the shared environment, replacing score 1 with 2.
    ButtonEventResult touch = run_button_event("other", "touch", *r.stage, *r.env);
    EXPECT_EQ(touch.error, std::nullopt);
    EXPECT_EQ(to_text(*r.env->find("score")), "2");

    // item is a /p/ object without a body, so clicking it gives no output, no moves and no error.
    ButtonEventResult nothing = run_button_event("item", "click", *r.stage, *r.env);
    EXPECT_TRUE(nothing.output.empty() && nothing.moves.empty() && !nothing.error);
}

// A step too large for a whole number is still a step: it stops at the edge.
TEST(RelativeMoves, AHugeStepStopsAtTheEdge) {
    // A step past the integer range still clamps: x to 240, and y+, which runs downward, to -180.
    RunResult r = run_vok(program("import xym\n/bot/A/txt/\"a\"\n/xym/A/x+99999999999999999999\n/xym/A/y+99999999999999999999"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    EXPECT_EQ(r.stage->at(0)->x, 240);
    EXPECT_EQ(r.stage->at(0)->y, -180);
}

// A host mirroring a run reads the run's own records from its callbacks as the run goes.
TEST(StageCommands, RunStartedHandsTheRecordsTheRunFills) {
    std::optional<RunRecords> seen;
    std::vector<std::pair<size_t, size_t>> at_waits;  // objects and moves at each wait
    HostCallbacks host;
    // run_started must fire exactly once, with the run's own records. The stored RunRecords keeps
    // showing later appends, which the sleep hook samples.
    host.run_started = [&seen](const RunRecords& records) {
        EXPECT_FALSE(seen.has_value());
        seen.emplace(records);
    };
    host.sleep = [&](double) { at_waits.emplace_back(seen->stage.size(), seen->moves.size()); };
    // The first wait comes before A, giving 0 objects and 0 moves. The second follows a print, so
    // it does not pair with the slide and is slept with 1 object and 1 move.
    RunResult r = run_vok(program("import sm\nwait(0.1)\n" + A + "sm:/m/A/x=5/y=5\nprint(\"x\")\nwait(0.1)\n"), host);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    EXPECT_TRUE(seen.has_value());
    EXPECT_EQ(at_waits, (std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 1}}));
}

}  // namespace
}  // namespace vok
