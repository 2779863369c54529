// Colours and text interpolation.

#include <gtest/gtest.h>

#include "helpers.h"

namespace vok {
namespace {

// Only codes present in MAP are wrapped in their escape sequence and the END reset. A code outside
// MAP, such as 38, or no colour at all returns the text unchanged.
TEST(ColorCodes, ApplyWrapsOnlyTheEightCodes) {
    EXPECT_EQ(Color::apply("hi", 31), "\x1b[31mhi\x1b[0m");
    EXPECT_EQ(Color::apply("hi", 37), "\x1b[37mhi\x1b[0m");
    EXPECT_EQ(Color::apply("hi", 38), "hi");
    EXPECT_EQ(Color::apply("hi", std::nullopt), "hi");
    EXPECT_EQ(Color::MAP.size(), 8u);
    EXPECT_EQ(Color::END, "\x1b[0m");
}

// The zero is there for the division-by-zero cases, and the real 0.5 for the real-number output
// cases.
Env interpolation_env() {
    Env env;
    env.set("n", Int{5});
    env.set("zero", Int{0});
    env.set("name", std::string("小明"));
    env.set("a", make_list({Int{1}, std::string("x")}));
    env.set("r", 0.5);
    return env;
}

// "str name" fragments need a word boundary on both sides, while "str(expr)" fragments need none.
// A fragment that cannot be resolved stays exactly as written, while the other fragments in the
// same text are still filled.
TEST(Interpolation, FragmentsAreFilledOrLeftAsWritten) {
    const Env env = interpolation_env();
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"no fragments", "no fragments"},
        {"分数: str n", "分数: 5"},
        {"列表 str a", "列表 [1, 'x']"},
        {"str missing stays", "str missing stays"},
        {"next: str(zero + 1)", "next: 1"},
        {"bad str(n / zero), good str n", "bad str(n / zero), good 5"},
        {"half str(n / 2)", "half 2.5"},
        {"big str( n * 2 - 1 )", "big 9"},
        {"cmp str(n > 3) str(name == '小明')", "cmp True True"},
        {"join str('a' + name)", "join a小明"},
        {"mixed str('a' + n)", "mixed str('a' + n)"},
        {"call str(len(a))", "call str(len(a))"},  // the inside ends at the first ")", so it cannot call
        {"中str n", "中str n"},                      // no word start before the name fragment
        {"中str(n)", "中5"},                          // expression fragments need none
        {"str n中", "str n中"},                       // nor a word end after it
        {"minus str(-n)", "minus -5"},
        {"real str(r * 4)", "real 2.0"},
        {"substr n", "substr n"},
        {"two str n and str name", "two 5 and 小明"},
    };
    for (const auto& c : cases) {
        // Division always gives a real, so 5 / 2 shows "2.5" and 0.5 * 4 shows "2.0". A list shows
        // in bracket form with its strings quoted, and a comparison shows True.
        EXPECT_EQ(_interpolate_text(std::string_view(c.in), env), c.out) << c.in;
    }
}

TEST(Interpolation, ExpressionFragmentsComeFirst) {
    Env env = interpolation_env();
    env.set("word", std::string("str n"));
    // The expression fragment is filled first and yields "str n". The name pass then fills that
    // text in turn, so the result is "5".
    EXPECT_EQ(_interpolate_text(std::string_view("str(word)"), env), "5");
    // A value that is not a string passes through untouched.
    EXPECT_EQ(std::get<Int>(_interpolate_text(Value{Int{7}}, env)), 7);
}

TEST(Interpolation, DivisionByZeroLeavesOnlyThatFragment) {
    const Env env = interpolation_env();
    // Only the fragment that fails is left as written; str(n+1) beside it still becomes 6.
    EXPECT_EQ(_interpolate_text(std::string_view("str(n/zero) str(n+1)"), env), "str(n/zero) 6");
}

TEST(FragmentExpressions, Values) {
    const Env env = interpolation_env();
    // Multiplication binds tighter than addition, comparisons can chain, strings can be ordered,
    // and comparing an int with a string for equality gives False rather than failing.
    EXPECT_EQ(to_text(*eval_fragment("1 + 2 * 3", env)), "7");
    EXPECT_EQ(to_text(*eval_fragment("7 / 2", env)), "3.5");
    EXPECT_EQ(to_text(*eval_fragment("4 / 2", env)), "2.0");
    EXPECT_EQ(to_text(*eval_fragment("1 < n < 9", env)), "True");
    EXPECT_EQ(to_text(*eval_fragment("'a' < 'b'", env)), "True");
    EXPECT_EQ(to_text(*eval_fragment("n == 'n'", env)), "False");
    EXPECT_EQ(to_text(*eval_fragment("1.5e1", env)), "15.0");
    // No value is returned for a 64-bit overflow, an incomplete expression, ordering a string
    // against an int, a literal with a leading zero, or empty text.
    EXPECT_FALSE(eval_fragment("9223372036854775807 + 1", env).has_value());
    EXPECT_FALSE(eval_fragment("n <", env).has_value());
    EXPECT_FALSE(eval_fragment("'a' < 1", env).has_value());
    EXPECT_FALSE(eval_fragment("07", env).has_value());
    EXPECT_FALSE(eval_fragment("", env).has_value());
}

}  // namespace
}  // namespace vok
