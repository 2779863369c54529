// The parser frame: text preparation, popup merge, the entry line, comments, the line loop
// and its diagnostics.

#include <gtest/gtest.h>

#include "helpers.h"

namespace vok {
namespace {

using test::diagnostics;
using test::program;

// This is the only diagnostic a program gets when its first line is not the entry line.
const std::string GENESIS = "Genesis not found. 找不到创世纪（起源）。 第 1 行必须写 /being/ 作为程序入口";

TEST(ParserEntry, OnlyTheEntryDiagnosticWhenTheFirstLineIsWrong) {
    const char* sources[] = {
        "",
        "/being/ ^comment^\nprint(\"a\")",
        "/being/ ← note",
        "print(\"a\")\n/being/",
        "/Being/",
        "{pop}\n<ti>x<ti>\n{pop}\n/being/",  // a merged block standing on line 1 is no entry
        "{pop}\n/being/\nzzz",               // held-back merge diagnostics are dropped
    };
    for (const char* src : sources) {
        EXPECT_EQ(diagnostics(src), (std::vector<Diag>{{1, GENESIS}})) << src;
    }
}

TEST(ParserEntry, ByteOrderMarksAndLineEndsDoNotDisturb) {
    // Byte order marks are removed anywhere, including inside the marker and inside a string. CRLF
    // endings and spaces around the entry line are accepted too.
    EXPECT_TRUE(parse("\xEF\xBB\xBF/being/\nprint(\"a\")").ok());
    EXPECT_TRUE(parse("/being/\r\nprint(\"a\")\r\n").ok());
    EXPECT_TRUE(parse("/be\xEF\xBB\xBFing/\nprint(\"a\xEF\xBB\xBF\")").ok());
    auto r = parse("  /being/  \nprint(\"x\")");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r.tree.at(0)->text, "x");
}

TEST(CommentStripping, FollowsQuotesCaretsAndArrows) {
    struct Case {
        const char* line;
        const char* stripped;
    };
    // A ^...^ pair is removed outside quotes, but its closing caret may be found inside a later
    // quote, which leaves only b"). A ← ends the line only outside quotes, and a " inside single
    // quotes does not open a quote. A lone caret and text after an unclosed quote are kept, and
    // trailing spaces are trimmed.
    const Case cases[] = {
        {"print(\"a\") ^note^", "print(\"a\")"},
        {"print(\"a^b^c\")", "print(\"a^b^c\")"},
        {"^note^print(\"a\")", "print(\"a\")"},
        {"^ note print(\"a^b\")", "b\")"},  // the closing mark may stand inside a later quote
        {"print(\"a\") ← rest", "print(\"a\")"},
        {"print(\"a←b\")", "print(\"a←b\")"},
        {"print('it\"s') ← x", "print('it\"s')"},
        {"a ^ b", "a ^ b"},  // a lone caret stays
        {"print(\"open ← never closed", "print(\"open ← never closed"},
        {"x   ", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_strip_inline_comments(c.line), c.stripped) << c.line;
    }
}

TEST(ParserLines, UnrecognisedLinesAreReportedWithTheirOwnNumbers) {
    auto errors = diagnostics(program("print(\"ok\")\n\n   \n^only a comment^\n# a hash line\nwhat is this ^c^\n"
                                      "你好\n/bot/按钮/txt/x\nprint('single')"));
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], (Diag{7, "Signal unknown. 未知信号（这是啥？）。 what is this ^c^"}));
    EXPECT_EQ(errors[1].line, 8);
    EXPECT_EQ(errors[1].message, CHINESE_NAME_LINE_MESSAGE + "你好");
    EXPECT_EQ(errors[2].message, CHINESE_NAME_LINE_MESSAGE + "/bot/按钮/txt/x");
    EXPECT_EQ(errors[3], (Diag{10, "Signal unknown. 未知信号（这是啥？）。 print('single')"}));
}

TEST(ParserLines, OldCommentsAreRefusedWithTheNewForm) {
    // The message repeats the line with its ^x^ comment removed and its indentation trimmed, which
    // leaves two spaces inside.
    EXPECT_EQ(diagnostics(program("print(\"a\")\n  // old ^x^ style")),
              (std::vector<Diag>{{3, "Deprecated syntax. 语法已弃用（老古董了）。 // old  style（请写成 ^注释内容^）"}}));
}

TEST(ParserLines, HashInsideQuotesFallsBackToTheWholeLine) {
    // Because the # sits inside quotes, the line is not split there and is parsed whole.
    auto r = parse(program("print(\"a#b\")"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r.tree.at(0)->text, "a#b");
}

TEST(PopupMerge, ABlockKeepsLaterLineNumbersAndAnUnclosedOneIsReported) {
    auto errors = diagnostics(program("{pop}\n<ti>t<ti>\n<txt>a<txt>\n<bot>ok<bot>\n{pop}\nnope"));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), (Diag{7, "Signal unknown. 未知信号（这是啥？）。 nope"}));

    // A lone, indented {pop} is reported at its own line as unclosed, and it is the only
    // diagnostic.
    errors = diagnostics(program("print(\"a\")\n  {pop}\nprint(\"b\")"));
    EXPECT_EQ(errors, (std::vector<Diag>{{3, "Syntax noise detected. 检测到语法噪音（多余的符号）。 "
                                              "弹窗块缺少结尾 {pop}（{pop} 和 {pop} 要成对出现）"}}));
}

TEST(PopupMerge, DiagnosticsAreSortedByLine) {
    // Reports from the block merge and from the line loop come out ordered by line.
    auto errors = diagnostics(program("zzz\n{pop}\nyyy"));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[1].line, 3);
    EXPECT_EQ(errors[2].line, 4);
}

TEST(ParserRobustness, ArbitraryBytesNeverThrow) {
    // A linear congruential generator with a fixed seed makes the same 200,000 bytes on every run,
    // taking bits 16 to 23 of each state. The parse must report errors rather than throw.
    std::string junk = "/being/\n";
    unsigned seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        junk.push_back(static_cast<char>((seed >> 16) & 0xFF));
    }
    EXPECT_NO_THROW({
        auto r = parse(junk);
        EXPECT_FALSE(r.ok());
    });
}

}  // namespace
}  // namespace vok
