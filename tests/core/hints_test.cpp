// The hints after a diagnostic: Chinese punctuation in a line's code, block heads without
// their colon, and the rewrite of that punctuation into ASCII.

#include <gtest/gtest.h>

#include "helpers.h"
#include "hints.h"

namespace vok {
namespace {

using Hint = std::optional<std::string>;

Hint wide(int line, const char* mark, const char* ascii) {
    return "💡 第 " + std::to_string(line) + " 行有中文标点「" + mark + "」，VOK 只认英文标点「" + ascii + "」";
}

Hint colon(int line, const char* head) {
    return "💡 第 " + std::to_string(line) + " 行的 " + head + " 后面要有冒号 :";
}

struct HintCase {
    const char* line;
    Hint hint;
};

TEST(LineHint, NamesTheFirstChineseMarkOfTheCode) {
    const HintCase cases[] = {
        {"print（\"得分了\"）", wide(4, "（", "(")},
        {"print(“你好”)", wide(4, "“", "\"")},
        {"print(‘hi’)", wide(4, "‘", "'")},
        {"print(“你好，世界”)", wide(4, "“", "\"")},
        {"print（“你好”）", wide(4, "（", "(")},
        {"a = 1，2", wide(4, "，", ",")},
        {"x = 5；", wide(4, "；", ";")},
        {"print(\"你好\"）", wide(4, "）", ")")},
        {"print(“你好", wide(4, "“", "\"")},
        // A colon mark stands where the colon belongs: the mark is named, not the colon.
        {"if a = 1：", wide(4, "：", ":")},
        {"    for i = 3：", wide(4, "：", ":")},
        // Marks inside ASCII quotes and inside comments are the child's own text.
        {"print(\"得分：10（满分）\")", std::nullopt},
        {"print('他说“好”')", std::nullopt},
        {"print(\"ok\") ^旁白（不算）^", std::nullopt},
        {"print(\"ok\") ← 说明，旁白", std::nullopt},
        {"a = 1 ^注释^，2", wide(4, "，", ",")},
        // Popup tags hold unquoted text.
        {"{pop}<ti>标题：好<ti>{pop}", std::nullopt},
        {"<txt>得分：1<txt>", std::nullopt},
        {"print(\"fine\") c=31", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_hint(4, c.line), c.hint) << c.line;
    }
}

TEST(LineHint, BlockHeadsWithoutTheirColon) {
    const HintCase cases[] = {
        {"if a = 1", colon(7, "if")},
        {"    if a = 1", colon(7, "if")},
        {"if(a=1)", colon(7, "if")},
        {"if a = 1 ^还没写完^", colon(7, "if")},
        {"if a = 1 ← 冒号呢", colon(7, "if")},
        {"for i = 3", colon(7, "for")},
        {"else", colon(7, "else")},
        {"if a = 1:", std::nullopt},
        {"if a = 1 :  ", std::nullopt},
        {"for i = 3:", std::nullopt},
        {"else:", std::nullopt},
        // The counted loop may go without its colon.
        {"for(3)", std::nullopt},
        {"for (n)", std::nullopt},
        {"iffy = 1", std::nullopt},
        {"format = 2", std::nullopt},
        {"elsewhere = 1", std::nullopt},
        {"else if a = 1", std::nullopt},
        {"print(\"if a = 1\")", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_hint(7, c.line), c.hint) << c.line;
    }
}

TEST(LineHint, NoHintWithoutALine) {
    EXPECT_EQ(line_hint(0, "if a = 1"), std::nullopt);
    EXPECT_EQ(line_hint(-1, "print（\"x\"）"), std::nullopt);
}

// The faults children make, through the parser: each diagnostic gets the hint of its own
// line, counted as the parser counts lines (CR LF ends, a byte order mark).
TEST(DiagnosticHints, FollowTheParsersLines) {
    const std::string source =
        "\xEF\xBB\xBF/being/\r\nprint（\"得分了\"）\r\nprint(\"ok\")\r\nprint(“你好”)\r\na = 1\r\nif a = 1\r\n"
        "    print(\"one\")\r\nwho knows\r\n";
    const std::vector<Diag> errors = parse(source).errors;
    ASSERT_EQ(errors.size(), 4u);
    const std::vector<Hint> expected = {wide(2, "（", "("), wide(4, "“", "\""), colon(6, "if"), std::nullopt};
    EXPECT_EQ(diagnostic_hints(errors, source), expected);
}

TEST(DiagnosticHints, LinesOutsideTheSourceGetNone) {
    const std::vector<Diag> errors = {{-1, "运行时错误"}, {3, "x"}, {9, "beyond the end"}};
    const std::vector<Hint> expected = {std::nullopt, colon(3, "if"), std::nullopt};
    EXPECT_EQ(diagnostic_hints(errors, "/being/\nprint(\"a\")\nif a = 1"), expected);
    EXPECT_TRUE(diagnostic_hints({}, "/being/").empty());
}

TEST(AsciiPunctuation, RewritesTheCodeOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"print（\"得分了\"）", "print(\"得分了\")"},
        {"print(“你好”)", "print(\"你好\")"},
        {"print(‘hi’)", "print('hi')"},
        {"print(“你好，世界”)", "print(\"你好，世界\")"},
        {"print(\"得分：\" and a)，", "print(\"得分：\" and a),"},
        {"    if a = 1：  ^注释：不改^", "    if a = 1:  ^注释：不改^"},
        {"a = 1，2 ← 说明，不改", "a = 1,2 ← 说明，不改"},
        {"x = 5；", "x = 5;"},
        {"print(“你好)", "print(\"你好)"},
        {"print(“a“)", "print(\"a\")"},
        {"print(\"ok\")", "print(\"ok\")"},
        {"", ""},
    };
    for (const auto& [line, fixed] : cases) {
        EXPECT_EQ(with_ascii_punctuation(line), fixed) << line;
    }
}

// The rewritten line has nothing left to hint about.
TEST(AsciiPunctuation, LeavesNothingToHint) {
    for (const char* line : {"print（“你好”）", "a = 1，2；", "if a=1："}) {
        const std::string fixed = with_ascii_punctuation(line);
        EXPECT_EQ(line_hint(2, fixed), std::nullopt) << fixed;
    }
}

}  // namespace
}  // namespace vok
