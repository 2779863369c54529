// The value model: kind names, the truth rule, the text form of reals and lists,
// quoting of text elements and the reading of numbers from text.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/executor.h"
#include "value.h"

namespace vok {
namespace {

struct RealCase {
    double value;
    const char* text;
};

// Each case pairs a double with its expected shortest text. Integral values keep a trailing ".0"
// (100.0 gives "100.0"), and the exponent form takes over from 1e16 upward and below 1e-4: 1e15
// stays "1000000000000000.0" while 1e16 becomes "1e+16", and 0.0001 stays plain while 1e-05 does
// not. Both NaN signs print "nan" and negative zero keeps its sign.
TEST(ValueRealText, SpecExamples) {
    const double inf = std::numeric_limits<double>::infinity();
    const RealCase cases[] = {
        {3.0, "3.0"},
        {1e16, "1e+16"},
        {1e-05, "1e-05"},
        {1.5e-07, "1.5e-07"},
        {0.0001, "0.0001"},
        {1e15, "1000000000000000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
        {1.2345e20, "1.2345e+20"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.00009999999999999999, "9.999999999999999e-05"},
        {100.0, "100.0"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(real_to_text(c.value), c.text) << "expected " << c.text;
        // The same text must come from the general to_text path, so a real inside a Value is
        // written the same way as a bare double.
        EXPECT_EQ(to_text(Value{c.value}), c.text);
    }
}

// Bit patterns and the repr() text that Python 3 gave for them (generated once).
TEST(ValueRealText, MatchesPythonReprForGeneratedDoubles) {
    // VOK_TEST_DATA names the folder of test data files; the assertion stops the test at once when
    // the table cannot be opened, instead of passing with nothing checked.
    std::ifstream in(std::string(VOK_TEST_DATA) + "/real_text.tsv");
    ASSERT_TRUE(in) << "missing " << VOK_TEST_DATA << "/real_text.tsv";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped and do not count toward the total.
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // The first column is the double's 64-bit pattern in hex, parsed with base 16 and then
        // reinterpreted bit for bit by bit_cast, so NaNs, subnormals and signed zeros reach
        // real_to_text exactly.
        const std::uint64_t bits = std::stoull(line.substr(0, tab), nullptr, 16);
        const std::string expected = line.substr(tab + 1);
        const double d = std::bit_cast<double>(bits);
        EXPECT_EQ(real_to_text(d), expected) << "bits " << line.substr(0, tab);
        ++checked;
    }
    // A lower bound on rows read, so a truncated or mostly commented table fails instead of
    // passing on a handful of lines.
    EXPECT_GE(checked, 300);
}

TEST(ValueKind, Names) {
    EXPECT_STREQ(kind_name(Value{Int{1}}), "int");
    EXPECT_STREQ(kind_name(Value{1.5}), "real");
    EXPECT_STREQ(kind_name(Value{std::string("a")}), "text");
    EXPECT_STREQ(kind_name(Value{make_list()}), "list");
    EXPECT_STREQ(kind_name(Value{true}), "bool");
}

// NaN counts as true and so does the text "0"; only zero numbers, empty text, the empty list and
// false are false. A list holding a single zero is still true.
TEST(ValueTruth, Table) {
    struct Case {
        Value value;
        bool expected;
    };
    const std::vector<Case> cases = {
        {Int{0}, false},
        {Int{1}, true},
        {Int{-7}, true},
        {0.0, false},
        {-0.0, false},
        {0.5, true},
        {std::nan(""), true},
        {std::string(), false},
        {std::string("0"), true},
        {std::string(" "), true},
        {make_list(), false},
        {make_list({Int{0}}), true},
        {false, false},
        {true, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The index and the text form of the value go into the message, because a Value has no
        // printer of its own.
        EXPECT_EQ(truthy(cases[i].value), cases[i].expected) << "case " << i << ": " << to_text(cases[i].value);
    }
}

TEST(ValueText, ScalarForms) {
    EXPECT_EQ(to_text(Value{Int{0}}), "0");
    EXPECT_EQ(to_text(Value{Int{-42}}), "-42");
    EXPECT_EQ(to_text(Value{std::numeric_limits<Int>::min()}), "-9223372036854775808");
    EXPECT_EQ(to_text(Value{true}), "True");
    EXPECT_EQ(to_text(Value{false}), "False");
    // Text as a whole value is written raw, with no quotes or escapes, unlike text inside a list.
    EXPECT_EQ(to_text(Value{std::string("你好 'x'")}), "你好 'x'");
}

// Short builder for a text Value, used to keep the list cases below readable.
Value text(const char* s) { return Value{std::string(s)}; }

TEST(ValueBracketForm, Cases) {
    struct Case {
        ListPtr list;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {make_list(), "[]"},
        {make_list({Int{1}, text("a"), make_list({Int{2}})}), "[1, 'a', [2]]"},
        {make_list({text("it's")}), "[\"it's\"]"},
        {make_list({text("a'b\"c")}), "['a\\'b\"c']"},
        {make_list({text("say \"hi\"")}), "['say \"hi\"']"},
        {make_list({text("line\nnext\ttab\rcr")}), "['line\\nnext\\ttab\\rcr']"},
        {make_list({text("back\\slash")}), "['back\\\\slash']"},
        {make_list({text("\x01")}), "['\\x01']"},
        {make_list({text("\x7f")}), "['\\x7f']"},
        {make_list({text("a\u200bb")}), "['a\\u200bb']"},
        {make_list({text("\u00a0|\u3000")}), "['\\xa0|\\u3000']"},
        {make_list({text("\U000E0001")}), "['\\U000e0001']"},
        {make_list({text("\U0010FFFD")}), "['\\U0010fffd']"},  // private use
        {make_list({text("中文 é ☃ 😀")}), "['中文 é ☃ 😀']"},
        {make_list({text("")}), "['']"},
        {make_list({true, false, 1.0, 1e16, -0.0}), "[True, False, 1.0, 1e+16, -0.0]"},
        {make_list({make_list(), make_list({make_list()})}), "[[], [[]]]"},
    };
    for (const auto& c : cases) {
        // Both the direct list writer and to_text must agree on every case.
        EXPECT_EQ(list_to_text(*c.list), c.expected);
        EXPECT_EQ(to_text(Value{c.list}), c.expected);
    }
}

TEST(ValueBracketForm, QuotedText) {
    EXPECT_EQ(quoted_text("abc"), "'abc'");
    EXPECT_EQ(quoted_text("it's"), "\"it's\"");
    EXPECT_EQ(quoted_text("'\""), "'\\'\"'");
    EXPECT_EQ(quoted_text("\x1b[0m"), "'\\x1b[0m'");
}

TEST(ValueBracketForm, SelfContainingList) {
    ListPtr a = make_list({Int{1}});
    // The list now contains itself, so the writer must print "[...]" where it meets a list it is
    // already inside.
    a->items.push_back(a);
    EXPECT_EQ(to_text(Value{a}), "[1, [...]]");

    // Indirect cycle: a -> b -> a.
    ListPtr b = make_list({text("b")});
    ListPtr c = make_list({Int{2}, b});
    b->items.push_back(c);
    EXPECT_EQ(to_text(Value{c}), "[2, ['b', [...]]]");

    // The same list twice side by side is not a cycle.
    ListPtr shared = make_list({Int{3}});
    ListPtr twice = make_list({shared, shared});
    // A list is marked as "[...]" only while it is being written inside itself, so a second
    // sibling occurrence of the same list is written in full.
    EXPECT_EQ(to_text(Value{twice}), "[[3], [3]]");

    a->items.clear();  // break the cycles so the lists are freed
    b->items.clear();
}

TEST(ValueBracketForm, DeepNestingDoesNotOverflowTheStack) {
    ListPtr outer = make_list();
    ListPtr cur = outer;
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) {
        ListPtr inner = make_list();
        cur->items.push_back(inner);
        cur = inner;
    }
    const std::string s = to_text(Value{outer});
    // There are depth + 1 lists, each adding exactly "[]", so 200000 levels give 400002 bytes.
    EXPECT_EQ(s.size(), static_cast<size_t>(2 * (depth + 1)));
    EXPECT_EQ(s.substr(0, 3), "[[[");
    // Take the chain apart iteratively so the destructors do not recurse deeply either.
    while (!outer->items.empty()) {
        // The next link is taken before clear() so it is still held when the current list drops
        // its items.
        ListPtr next = std::get<ListPtr>(outer->items[0]);
        outer->items.clear();
        outer = next;
    }
}

// [1] put twice into a new list `times` times: a list whose bracket form has 2^times ones,
// made of times + 1 lists.
ListPtr doubled(int times, Int leaf = 1) {
    // Length of the form: L(0) = 3 for "[1]" and L(k+1) = 2·L(k) + 4 for the brackets and ", ",
    // which gives 7·2^k − 4; doubled(2) is 24 bytes.
    ListPtr list = make_list({leaf});
    for (int i = 0; i < times; ++i) {
        list = make_list({list, list});
    }
    return list;
}

// The lists hold each other: ring[i] holds ring[i + 1] twice, and the last holds the first.
// Its form has 2^size brackets and none of its lists can be measured once for all.
std::vector<ListPtr> doubling_ring(int size) {
    std::vector<ListPtr> ring;
    for (int i = 0; i < size; ++i) {
        ring.push_back(make_list());
    }
    // Every list but the last gets two references to the next, and the last closes the ring, so
    // size must be at least 1 for back() and front().
    for (int i = 0; i + 1 < size; ++i) {
        ring[i]->items.push_back(ring[i + 1]);
        ring[i]->items.push_back(ring[i + 1]);
    }
    ring.back()->items.push_back(ring.front());
    return ring;
}

TEST(ValueTextFormLength, AsLongAsTheFormAndMeasuredOncePerList) {
    // Broken at the end, so that the ring does not outlive the test.
    const std::vector<ListPtr> ring = doubling_ring(40);
    struct Case {
        Value value;
        std::size_t cap;
        std::size_t length;
    };
    ListPtr self = make_list({Int{1}});
    self->items.push_back(self);
    // Each case gives a value, a cap on the answer and the expected length; when the form is
    // longer than the cap, the cap itself comes back, as the 1000 and 5000 cases show.
    const std::vector<Case> cases = {
        {Int{-12}, 100, 3},
        {Value{Text("it's")}, 100, 4},
        {make_list({Int{1}, Text("a\n"), 2.5, true, make_list()}), 100, 25},  // [1, 'a\n', 2.5, True, []]
        {self, 100, 10},                                                     // [1, [...]]
        {doubled(2), 100, 24},                                               // [[[1], [1]], [[1], [1]]]
        // 7 * 2^k - 4 bytes for k doublings: 7.7 TB, measured as 41 lists.
        {doubled(40), SIZE_MAX, 7696581394428},
        {doubled(40), 1000, 1000},
        {ring.front(), 5000, 5000},
    };
    for (const Case& c : cases) {
        // A short preview goes into the failure message, since the full form may be terabytes
        // long.
        EXPECT_EQ(text_form_length(c.value, c.cap), c.length) << text_preview(c.value, 60);
    }
    // Both cycles are broken by hand so the lists are freed at the end of the test.
    self->items.clear();
    ring.back()->items.clear();
}

TEST(ValueTextFormLength, TooLongAFormIsRefusedBeforeItIsWritten) {
    const Value big = doubled(40);
    EXPECT_THROW(to_text(big), TextFormTooLong);  // longer than 1 GiB, with no watch
    {
        // A watch with no stop flag and a 1000-byte limit: doubled(8) needs 7·256 − 4 = 1788 bytes
        // and is refused, while doubled(7) needs 892 and fits.
        const ValueWatch watch(nullptr, 1000);
        EXPECT_THROW(to_text(doubled(8)), TextFormTooLong);  // 1788 bytes
        EXPECT_EQ(to_text(doubled(7)).size(), 892u);
    }
    // A ring that doubles writes a megabyte, then measures up to the limit: it is refused.
    std::vector<ListPtr> ring = doubling_ring(30);
    {
        // A limit of 4u << 20 bytes, which is 4 MiB.
        const ValueWatch watch(nullptr, 4u << 20);
        EXPECT_THROW(to_text(ring.front()), TextFormTooLong);
    }
    ring.back()->items.clear();
}

TEST(ValueTextFormLength, AStopAskedForEndsALongWalk) {
    std::vector<ListPtr> ring = doubling_ring(40);
    // The stop flag is already set, and the watch limit is 2^40 bytes, far above anything written
    // before the first check. RunAbort must therefore come from the flag, both when writing and
    // when only measuring.
    std::atomic<bool> stop{true};
    {
        const ValueWatch watch(&stop, std::size_t{1} << 40);
        EXPECT_THROW(to_text(ring.front()), RunAbort);
        EXPECT_THROW(text_form_length(ring.front(), SIZE_MAX), RunAbort);
    }
    ring.back()->items.clear();
}

// The preview keeps at most max bytes, never splitting a UTF-8 character, and adds "…" only when
// something was cut. "中" is 3 bytes, so with max 4 only one fits; "[1, 'a']" is exactly 8 bytes
// and is shown whole at max 8.
TEST(ValueTextPreview, CutAfterSoManyBytesAtACharacterEnd) {
    struct Case {
        Value value;
        std::size_t max;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {Int{12345}, 300, "12345"},
        {make_list({Int{1}, Text("a")}), 300, "[1, 'a']"},
        {make_list({Int{1}, Text("a")}), 8, "[1, 'a']"},
        {make_list({Int{1}, Text("a")}), 7, "[1, 'a'…"},
        {Value{Text("中文中文")}, 4, "中…"},
        {make_list({Text("中文中文")}), 6, "['中…"},
        {make_list({Text(std::string(1 << 24, 'x'))}), 5, "['xxx…"},
        {doubled(40), 20, "[[[[[[[[[[[[[[[[[[[[…"},
        {doubled(2), 15, "[[[1], [1]], [[…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_preview(c.value, c.max), c.shown);
    }
    std::vector<ListPtr> ring = doubling_ring(40);
    // The ring's form never ends; the preview still stops after ten brackets.
    EXPECT_EQ(text_preview(ring.front(), 10), "[[[[[[[[[[…");
    ring.back()->items.clear();
}

TEST(ValueNumberFromText, Table) {
    struct Case {
        const char* input;
        std::optional<Value> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A number is read after outer whitespace (including ideographic and no-break spaces) is
    // trimmed. Any Unicode decimal digits are accepted. A point makes it a real, and an exponent
    // is only allowed after a point. Overflowing reals become ±inf, while integers beyond 64 bits
    // are rejected.
    const std::vector<Case> cases = {
        {"12", Int{12}},
        {"\uff11\uff12", Int{12}},             // full-width
        {"\u0663\u0664", Int{34}},             // Arabic-Indic
        {"\u0969.\u0665", 3.5},                // Devanagari 3, Arabic-Indic 5
        {" 7 ", Int{7}},
        {"\u3000 8\u00a0\n", Int{8}},
        {"+3", Int{3}},
        {"-3", Int{-3}},
        {"007", Int{7}},
        {"-0", Int{0}},
        {"1.", 1.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1.5e3", 1500.0},
        {"1.5E-3", 0.0015},
        {"2.e+2", 200.0},
        {"-0.0", -0.0},
        {"0.1", 0.1},
        {"1.0e999", inf},
        {"-1.0e999", -inf},
        {"1.0e-999", 0.0},
        {"9223372036854775807", Int{9223372036854775807LL}},
        {"-9223372036854775808", std::numeric_limits<Int>::min()},
        // Not numbers.
        {"1e5", std::nullopt},  // no point: read as an integer, which it is not
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"1.5e", std::nullopt},
        {"1.5e+", std::nullopt},
        {"1 2", std::nullopt},
        {"1_000", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"--1", std::nullopt},
        {"１２a", std::nullopt},
        {"\u00b2", std::nullopt},  // superscript two is a digit but not a decimal digit
        // Beyond 64 bits: not a number (the implementation's documented choice).
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"123456789012345678901234567890", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = number_from_text(c.input);
        if (!c.expected) {
            // The message dereferences got, but gtest only builds it when the expectation fails,
            // that is, when got does hold a value.
            EXPECT_FALSE(got.has_value()) << "input '" << c.input << "' gave " << to_text(*got);
            continue;
        }
        ASSERT_TRUE(got.has_value()) << "input '" << c.input << "'";
        // The kind must match too: "-0" has to give the integer 0, not a real.
        EXPECT_EQ(got->index(), c.expected->index()) << "input '" << c.input << "' kind " << kind_name(*got);
        EXPECT_EQ(to_text(*got), to_text(*c.expected)) << "input '" << c.input << "'";
        if (is_real(*got) && is_real(*c.expected)) {
            // The sign bit is compared separately, so the sign of zero results such as "-0.0" is
            // checked directly on the double as well.
            EXPECT_EQ(std::signbit(std::get<double>(*got)), std::signbit(std::get<double>(*c.expected)));
        }
    }
}

TEST(ValueNumberFromText, SubnormalReadsBack) {
    // 4.9e-324 rounds to the smallest subnormal, whose shortest text is 5e-324.
    const auto got = number_from_text("4.9e-324");
    ASSERT_TRUE(got && is_real(*got));
    EXPECT_EQ(std::get<double>(*got), 5e-324);
}

// Only bare decimal digits in any script are accepted. A sign, an empty string, a stray letter or
// a value above the 64-bit maximum gives nullopt.
TEST(ValueIntFromDigits, Table) {
    EXPECT_EQ(int_from_digits("0"), Int{0});
    EXPECT_EQ(int_from_digits("0042"), Int{42});
    EXPECT_EQ(int_from_digits("\uff19\uff19"), Int{99});
    EXPECT_EQ(int_from_digits("\u0661\u0660"), Int{10});
    EXPECT_EQ(int_from_digits("9223372036854775807"), Int{9223372036854775807LL});
    EXPECT_EQ(int_from_digits("9223372036854775808"), std::nullopt);
    EXPECT_EQ(int_from_digits("99999999999999999999"), std::nullopt);
    EXPECT_EQ(int_from_digits(""), std::nullopt);
    EXPECT_EQ(int_from_digits("-1"), std::nullopt);
    EXPECT_EQ(int_from_digits("1a"), std::nullopt);
}

TEST(ValueList, SharedByReference) {
    const ListPtr a = make_list();
    a->items.emplace_back(std::in_place_type<Int>, 1);
    const Value holder_one{a};
    const Value holder_two = holder_one;
    // Pushing through one holder shows up through the other: copying a Value copies the list
    // reference, not the items.
    std::get<ListPtr>(holder_one)->items.emplace_back(std::in_place_type<Int>, 2);
    EXPECT_EQ(list_to_text(*std::get<ListPtr>(holder_two)), "[1, 2]");
}

TEST(ValueList, AMillionDeepListGoesWithoutExhaustingTheStack) {
    // The same chain a program builds with `b = [a]` / `a = b` in nested loops.
    ListPtr chain = make_list();
    for (int i = 0; i < 1000000; ++i) {
        ListPtr outer = make_list();
        // The chain is moved in, so each new outer list holds the only reference to the one before
        // it.
        outer->items.emplace_back(std::in_place_type<ListPtr>, std::move(chain));
        chain = std::move(outer);
    }
    // Dropping the last reference releases a million nested lists at once; reaching SUCCEED means
    // their destruction did not exhaust the stack.
    chain.reset();
    SUCCEED();
}

}  // namespace
}  // namespace vok
