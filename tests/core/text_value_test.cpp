// The text a value holds: short texts inline, longer ones on the heap, the same bytes
// either way through copies, moves and joins.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "helpers.h"

namespace vok {
namespace {

struct TextCase {
    const char* name;
    std::string bytes;
};

class TextValue : public testing::TestWithParam<TextCase> {};

TEST_P(TextValue, KeepsItsBytesThroughCopiesMovesAndAssignments) {
    const std::string& bytes = GetParam().bytes;
    const Text made(bytes);
    EXPECT_EQ(made.size(), bytes.size());
    EXPECT_EQ(made.view(), bytes);
    EXPECT_EQ(made.c_str()[bytes.size()], '\0');
    EXPECT_EQ(made.empty(), bytes.empty());

    Text copy = made;
    EXPECT_EQ(copy.view(), bytes);
    EXPECT_NE(static_cast<const void*>(copy.data()), static_cast<const void*>(made.data())) << "a copy has bytes of its own";
    Text moved = std::move(copy);
    EXPECT_EQ(moved.view(), bytes);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty and usable
    copy = Text("again");
    EXPECT_EQ(copy.view(), "again");

    Text other("something else entirely, long enough for the heap");
    other = made;
    EXPECT_EQ(other.view(), bytes);
    other = Text();
    EXPECT_EQ(other.view(), "");
    other = std::move(moved);
    EXPECT_EQ(other.view(), bytes);
    other = other;  // NOLINT: assigning a text to itself keeps it
    EXPECT_EQ(other.view(), bytes);

    const Value v{bytes};
    ASSERT_TRUE(is_text(v));
    EXPECT_EQ(to_text(v), bytes);
}

// Around the 15 bytes that fit inside: 15 ends on the zero the length byte turns into.
INSTANTIATE_TEST_SUITE_P(Lengths, TextValue,
                         testing::Values(TextCase{"Empty", ""}, TextCase{"One", "a"},
                                         TextCase{"Fourteen", std::string(14, 'x')},
                                         TextCase{"Fifteen", std::string(15, 'y')},
                                         TextCase{"Sixteen", std::string(16, 'z')},
                                         TextCase{"ChineseOnTheHeap", "中文文字，放不进十五个字节"},
                                         TextCase{"ZeroBytesInside", std::string("a\0b\0c", 5)},
                                         TextCase{"Long", std::string(100000, 'q')}),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(TextValue, JoinsPiecesAcrossTheInlineEdge) {
    const std::array<std::string_view, 3> short_pieces{"ab", "", "cd"};
    EXPECT_EQ(Text::joined(short_pieces).view(), "abcd");
    const std::array<std::string_view, 2> edge{"1234567", "89abcdef"};
    EXPECT_EQ(Text::joined(edge).view(), "123456789abcdef");
    const std::array<std::string_view, 2> past{"1234567", "89abcdefg"};
    EXPECT_EQ(Text::joined(past).view(), "123456789abcdefg");
    const std::array<std::string_view, 0> none{};
    EXPECT_TRUE(Text::joined(none).empty());
}

TEST(TextValue, OrdersByBytesAsUnsigned) {
    // "é" starts with 0xC3, which orders after every ASCII byte.
    EXPECT_LT(Text("z"), Text("é"));
    EXPECT_LT(Text("abc"), Text("abd"));
    EXPECT_LT(Text("ab"), Text("abc"));
    EXPECT_EQ(Text(std::string(20, 'a')), Text(std::string(20, 'a')));
    EXPECT_NE(Text(std::string(20, 'a')), Text(std::string(21, 'a')));
    EXPECT_TRUE(Value{std::string("x")} == Value{Text("x")});
}

// Letters change case in place, inline and on the heap, and nothing else does: the
// characters next to the letters ('@' '[' '`' '{') and the bytes past an inline text's end.
TEST(TextValue, ChangesTheCaseOfAsciiLettersInPlace) {
    struct Case {
        std::string before, upper, lower;
    };
    const Case cases[] = {
        {"", "", ""},
        {"Hello", "HELLO", "hello"},
        {"@AZ[`az{", "@AZ[`AZ{", "@az[`az{"},                 // eight, one word exactly
        {"Mixed 1, case 2!", "MIXED 1, CASE 2!", "mixed 1, case 2!"},  // sixteen: on the heap
        {"abcdefghijklmno", "ABCDEFGHIJKLMNO", "abcdefghijklmno"},     // fifteen, the inline edge
        {"The quick brown fox jumps over the lazy dog", "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
         "the quick brown fox jumps over the lazy dog"},
        {std::string("a\0B", 3), std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        Text upper(c.before);
        ASSERT_TRUE(upper.change_ascii_case(true)) << c.before;
        EXPECT_EQ(upper.view(), c.upper);
        EXPECT_EQ(upper.c_str()[upper.size()], '\0');
        Text lower(c.before);
        ASSERT_TRUE(lower.change_ascii_case(false)) << c.before;
        EXPECT_EQ(lower.view(), c.lower);
        EXPECT_EQ(lower.size(), c.before.size());
    }
    // Texts made in other ways: joined, and a short one moved over a long one.
    const std::array<std::string_view, 2> pieces{"ab", "Cd"};
    Text joined = Text::joined(pieces);
    ASSERT_TRUE(joined.change_ascii_case(true));
    EXPECT_EQ(joined.view(), "ABCD");
    Text reused(std::string(15, 'x'));
    reused = Text("ab");
    ASSERT_TRUE(reused.change_ascii_case(true));
    EXPECT_EQ(reused.view(), "AB");
    EXPECT_EQ(reused.size(), 2u);
    // Another character anywhere leaves the whole text as it was, for the full mapping.
    for (const std::string other : {"héllo", "abcdefghijklmnoé", "hello, 世界 and more words"}) {
        Text text(other);
        EXPECT_FALSE(text.change_ascii_case(true)) << other;
        EXPECT_EQ(text.view(), other);
    }
}

}  // namespace
}  // namespace vok
