// Messages, names, limits and release notes.

#include <gtest/gtest.h>

#include "helpers.h"
#include "base/text.h"

namespace vok {
namespace {

// Each row checks that compose puts exactly one space between the error's bilingual phrase and the
// detail "D". Because the table lists the codes one by one, a new code needs its own row here.
TEST(Messages, ComposeHasOneBlankBetweenPhrasesAndDetail) {
    struct Case {
        ErrorCode code;
        const char* expected;
    };
    const Case cases[] = {
        {ERR_GENESIS, "Genesis not found. 找不到创世纪（起源）。 D"},
        {ERR_IDENTITY, "Identity corrupted. 身份已损坏（名字不纯粹）。 D"},
        {ERR_DOPPELGANGER, "Doppelganger detected. 检测到二重身（重名了）。 D"},
        {ERR_SYNTAX, "Syntax noise detected. 检测到语法噪音（多余的符号）。 D"},
        {ERR_TYPE, "Type mismatch. 类型不匹配（不能直接打印数字）。 D"},
        {ERR_LOOP, "Loop overflow. 循环溢出（别转了，晕了）。 D"},
        {ERR_BRACKET, "Bracket incomplete. 括号不完整（有头无尾）。 D"},
        {ERR_TARGET, "Target void. 目标为空（藏了个寂寞）。 D"},
        {ERR_ENTITY, "Entity missing. 实体缺失（找不到这东西）。 D"},
        {ERR_CASE, "Case sensitive. 大小写敏感（VOK 很挑剔）。 D"},
        {ERR_GHOST, "Ghost not found. 找不到幽灵（想显示个不存在的）。 D"},
        {ERR_LIB, "Library missing. 库缺失（没导入模块）。 D"},
        {ERR_INDENT, "Indentation lost. 缩进丢失（层级乱了）。 D"},
        {ERR_DEPRECATED, "Deprecated syntax. 语法已弃用（老古董了）。 D"},
        {ERR_ARG, "Argument error. 参数错误（给多了或给少了）。 D"},
        {ERR_SIGNAL, "Signal unknown. 未知信号（这是啥？）。 D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compose(c.code, "D"), c.expected);
    }
    // A runtime error reuses the ERR_SIGNAL phrase and puts a runtime prefix in front of the
    // detail.
    EXPECT_EQ(runtime_error_message("boom"), "Signal unknown. 未知信号（这是啥？）。 运行时错误: boom");
}

TEST(Names, ReservedWordsAreCaseBlindAndShowTheNameAsWritten) {
    // Reserved words match regardless of case, so "X" and "xY" both get the coordinate message.
    // The message quotes the name exactly as it was written.
    EXPECT_EQ(_name_reserved("X"), "'X' 是坐标保留字：只能读按钮坐标（如 x(球)），不能当变量名");
    EXPECT_EQ(_name_reserved("xY"), "'xY' 是坐标保留字：只能读按钮坐标（如 x(球)），不能当变量名");
    EXPECT_EQ(_name_reserved("Print"), "'Print' 是 VOK 关键词，不能当变量名");
    EXPECT_EQ(_name_reserved("RETURN"), "'RETURN' 是 VOK 关键词，不能当变量名");
    // "printer" starts with a keyword but is not reserved, so matching is on the whole name.
    EXPECT_EQ(_name_reserved("printer"), std::nullopt);
    // Adding or removing a reserved word must change this count.
    EXPECT_EQ(RESERVED_NAMES.size(), 16u);
    EXPECT_TRUE(is_name("_hidden"));
    EXPECT_TRUE(is_name("a1_b"));
    // A leading digit, non-ASCII letters and a hyphen are all refused. A leading underscore and
    // inner digits are accepted.
    EXPECT_FALSE(is_name("1a"));
    EXPECT_FALSE(is_name("名字"));
    EXPECT_FALSE(is_name("a-b"));
}

TEST(Limits, ClampKeepsValuesOnStage) {
    // 300 is clamped down to 240 and -999 up to -180. A value already on stage comes back
    // unchanged.
    EXPECT_EQ(_clamp(300, X_MIN, X_MAX), 240);
    EXPECT_EQ(_clamp(-999, Y_MIN, Y_MAX), -180);
    EXPECT_EQ(_clamp(5, X_MIN, X_MAX), 5);
}

TEST(Changelog, TwelveRowsNewestFirstPaddedIntoTheirFields) {
    ASSERT_EQ(CHANGELOG.size(), 12u);
    EXPECT_EQ(VOK_VERSION, "1.2");
    EXPECT_TRUE(CHANGELOG.front().starts_with("1.2      2026/8/11     文字插值"));
    EXPECT_EQ(CHANGELOG.back(), "0.1      2026/8/1      首个版本：print / 变量 / if / for / 按钮 / 移动语法");
    const char* versions[] = {"1.2", "1.1", "1.0", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1"};
    for (size_t i = 0; i < CHANGELOG.size(); ++i) {
        const std::string& row = CHANGELOG[i];
        // Every version is three characters long, so 9 - 3 = 6 spaces pad it to column 9. The date
        // field starts at column 9 and is padded so that column 22 is a space. The announcement
        // then starts at column 23 with a non-space character.
        EXPECT_EQ(row.substr(0, 9), std::string(versions[i]) + std::string(9 - 3, ' ')) << row;
        EXPECT_EQ(row.substr(9, 5), "2026/") << row;
        EXPECT_EQ(row[22], ' ') << row;
        EXPECT_NE(row[23], ' ') << row;
        EXPECT_TRUE(contains_ideograph(row.substr(23))) << "announcement in Chinese: " << row;
    }
}

}  // namespace
}  // namespace vok
