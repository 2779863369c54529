// UTF-8 text helpers and the PCRE2 wrapper with Unicode-aware classes.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

// Each case gives the expected result of trim, trim_left and trim_right on one input. The white
// space set reaches past ASCII to the ideographic space, the no-break space and the line and
// paragraph separators, while a zero-width space and an invalid byte stay as text. For example, "
// a b  " becomes "a b" on both sides, "a b  " from the left and "  a b" from the right.
TEST(TextTrim, Table) {
    struct Case {
        const char* input;
        const char* both;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\t\n\r\v\fx\x1c\x1f", "x", "x\x1c\x1f", "\t\n\r\v\fx"},
        {"\u3000中文\u3000", "中文", "中文\u3000", "\u3000中文"},
        {"\u00a0x\u00a0", "x", "x\u00a0", "\u00a0x"},
        {"\u2028\u2029\u0085\u1680\u2000\u200a\u202f\u205fy", "y", "y", "\u2028\u2029\u0085\u1680\u2000\u200a\u202f\u205fy"},
        {"\u200bz\u200b", "\u200bz\u200b", "\u200bz\u200b", "\u200bz\u200b"},  // zero-width space is not white space
        {"a\xff ", "a\xff", "a\xff ", "a\xff"},                                  // invalid byte kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.input), c.both) << "input '" << c.input << "'";
        EXPECT_EQ(trim_left(c.input), c.left) << "input '" << c.input << "'";
        EXPECT_EQ(trim_right(c.input), c.right) << "input '" << c.input << "'";
    }
}

// trim returns a view into its argument, not a copy. For "  hi  " the view starts two bytes into s
// and is two bytes long, so s must outlive t.
TEST(TextTrim, ReturnsViewsIntoTheInput) {
    const std::string s = "  hi  ";
    const std::string_view t = trim(s);
    EXPECT_EQ(t.data(), s.data() + 2);
    EXPECT_EQ(t.size(), 2u);
}

// The first list holds code points is_space must accept, including the separators 0x1C to 0x1F.
// The second holds near misses that must not count as space, such as the zero-width space, the
// byte order mark and the ideographic comma.
TEST(TextSpace, Set) {
    for (char32_t cp : {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x1Cu, 0x1Du, 0x1Eu, 0x1Fu, 0x20u, 0x85u, 0xA0u,
                        0x1680u, 0x2000u, 0x2005u, 0x200Au, 0x2028u, 0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) {
        EXPECT_TRUE(is_space(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    for (char32_t cp : {0x00u, 0x08u, 0x0Eu, 0x1Bu, 0x21u, 0x41u, 0x180Eu, 0x200Bu, 0x200Cu, 0xFEFFu, 0x3001u}) {
        EXPECT_FALSE(is_space(cp)) << std::hex << static_cast<unsigned>(cp);
    }
}

// code_point_count counts each invalid byte once, so "a\xff\xfe" gives 3, just as "é😀a" does.
TEST(TextCodePoints, CountAndDecode) {
    EXPECT_EQ(code_point_count(""), 0u);
    EXPECT_EQ(code_point_count("abc"), 3u);
    EXPECT_EQ(code_point_count("中文"), 2u);
    EXPECT_EQ(code_point_count("é😀a"), 3u);
    EXPECT_EQ(code_point_count("a\xff\xfe"), 3u);  // each invalid byte counts once

    // next_code_point moves i by the width of each sequence: 'a' takes one byte, 中 three and 😀
    // four, so i goes 1, 4, 8. The lone \xc3 lead byte at the end yields U+FFFD and moves i by
    // one, to 9.
    const std::string s = "a中😀\xc3";
    size_t i = 0;
    EXPECT_EQ(next_code_point(s, i), U'a');
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(next_code_point(s, i), U'中');
    EXPECT_EQ(i, 4u);
    EXPECT_EQ(next_code_point(s, i), U'😀');
    EXPECT_EQ(i, 8u);
    EXPECT_EQ(next_code_point(s, i), U'\uFFFD');  // truncated sequence
    EXPECT_EQ(i, 9u);
}

// Every malformed sequence fails is_valid_utf8, counts one code point per byte, and decodes to
// U+FFFD at each position. For example, the overlong "\xc0\xaf" counts 2.
TEST(TextCodePoints, InvalidSequences) {
    struct Case {
        std::string bytes;
        size_t count;
    };
    const Case cases[] = {
        {"\xc0\xaf", 2},          // overlong
        {"\xe0\x80\xaf", 3},      // overlong
        {"\xed\xa0\x80", 3},      // surrogate
        {"\xf4\x90\x80\x80", 4},  // beyond U+10FFFF
        {"\x80", 1},              // lone continuation
        {"\xe4\xb8", 2},          // truncated
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(is_valid_utf8(c.bytes));
        EXPECT_EQ(code_point_count(c.bytes), c.count);
        for (char32_t cp : to_u32(c.bytes)) EXPECT_EQ(cp, U'\uFFFD');
    }
    EXPECT_TRUE(is_valid_utf8("中文 é 😀 \uFFFD"));
    EXPECT_TRUE(is_valid_utf8(""));
}

// Valid text survives to_u32 followed by to_utf8 byte for byte. append_utf8 writes U+FFFD for a
// value above U+10FFFF and for a surrogate.
TEST(TextCodePoints, RoundTrip) {
    const std::string s = "VOK 中文 é 😀 \u3000";
    EXPECT_EQ(to_utf8(to_u32(s)), s);
    EXPECT_EQ(to_u32("a中"), std::u32string(U"a中"));
    std::string out;
    append_utf8(out, 0x110000);  // not a code point
    append_utf8(out, 0xD800);    // surrogate
    EXPECT_EQ(out, "\uFFFD\uFFFD");
}

// The cases pin both ends of the accepted range: 0x4E00 and 0x9FA5 pass, and 0x4DFF and 0x9FA6,
// one step outside, fail. starts_with_ideograph checks only the first character, so "a名字" is false
// and a full-width parenthesis is not an ideograph. contains_ideograph looks through the whole
// text.
TEST(TextIdeograph, Range) {
    EXPECT_TRUE(is_cjk_ideograph(0x4E00));
    EXPECT_TRUE(is_cjk_ideograph(U'中'));
    EXPECT_TRUE(is_cjk_ideograph(0x9FA5));
    EXPECT_FALSE(is_cjk_ideograph(0x4DFF));
    EXPECT_FALSE(is_cjk_ideograph(0x9FA6));
    EXPECT_FALSE(is_cjk_ideograph(U'。'));
    EXPECT_FALSE(is_cjk_ideograph(U'a'));

    EXPECT_TRUE(starts_with_ideograph("名字 = 1"));
    EXPECT_FALSE(starts_with_ideograph("a名字"));
    EXPECT_FALSE(starts_with_ideograph(""));
    EXPECT_FALSE(starts_with_ideograph("（"));
    EXPECT_TRUE(contains_ideograph("/bot/按钮/"));
    EXPECT_FALSE(contains_ideograph("/bot/b/txt/（）"));
}

// Empty fields are kept, and an empty input gives one empty field. Matching goes left to right
// without overlap, so "a::b:::c" split on "::" gives "a", "b" and ":c".
TEST(TextSplit, LikePythonStrSplit) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split("a,b,c", ","), (V{"a", "b", "c"}));
    EXPECT_EQ(split("a,,b", ","), (V{"a", "", "b"}));
    EXPECT_EQ(split(",a,", ","), (V{"", "a", ""}));
    EXPECT_EQ(split("", ","), (V{""}));
    EXPECT_EQ(split("abc", ","), (V{"abc"}));
    EXPECT_EQ(split("a::b:::c", "::"), (V{"a", "b", ":c"}));
    EXPECT_EQ(split("中，文，", "，"), (V{"中", "文", ""}));
}

// Only A to Z change case; É and 中 pass through unchanged.
TEST(TextAsciiLower, OnlyAscii) {
    EXPECT_EQ(ascii_lower("PrInT"), "print");
    EXPECT_EQ(ascii_lower("ÉA中"), "Éa中");
}

// \d matches any Unicode decimal digit, such as Arabic-Indic and full-width digits, even mixed in
// one run. Superscript two and 十 are not decimal digits and fail.
TEST(Regex, UnicodeDigits) {
    const Regex digits(R"(\d+)");
    EXPECT_TRUE(digits.full_match("123"));
    EXPECT_TRUE(digits.full_match("٣"));
    EXPECT_TRUE(digits.full_match("３"));
    EXPECT_TRUE(digits.full_match("１２٣4"));
    EXPECT_FALSE(digits.full_match("²"));
    EXPECT_FALSE(digits.full_match("十"));
}

TEST(Regex, UnicodeSpace) {
    const Regex re(R"(a\s+b)");
    EXPECT_TRUE(re.full_match("a\u3000b"));
    EXPECT_TRUE(re.full_match("a\u00a0b"));
    EXPECT_TRUE(re.full_match("a \t b"));
    EXPECT_FALSE(re.full_match("ab"));
}

// \b and \w treat CJK characters as word characters, so "str" directly beside 中 or 文 has no
// boundary there. A space or a parenthesis gives one.
TEST(Regex, WordBoundaryFollowsUnicodeLetters) {
    const Regex re(R"(\bstr\b)");
    EXPECT_FALSE(re.contains("中str"));
    EXPECT_FALSE(re.contains("str文"));
    EXPECT_TRUE(re.contains("中 str"));
    EXPECT_TRUE(re.contains("(str)"));
    const Regex word(R"(\w+)");
    EXPECT_TRUE(word.full_match("变量é_1"));
}

// full_match needs the whole subject, while search finds the leftmost match from an offset. The
// second search starts at the first match's end, 5, and finds "b=2" at 6. An offset past the end
// gives no match rather than failing.
TEST(Regex, FullMatchVersusSearch) {
    const Regex re(R"((\w+)=(\d+))");
    EXPECT_FALSE(re.full_match("x a=1"));
    EXPECT_FALSE(re.full_match("a=1 "));
    const auto full = re.full_match("a=12");
    ASSERT_TRUE(full);
    EXPECT_EQ((*full)[0], "a=12");
    EXPECT_EQ((*full)[1], "a");
    EXPECT_EQ((*full)[2], "12");

    const std::string subject = "x a=1 b=2";
    const auto m = re.search(subject);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start(), 2u);
    EXPECT_EQ(m->end(), 5u);
    EXPECT_EQ((*m)[1], "a");
    const auto m2 = re.search(subject, m->end());
    ASSERT_TRUE(m2);
    EXPECT_EQ((*m2)[1], "b");
    EXPECT_EQ(m2->start(), 6u);
    EXPECT_FALSE(re.search(subject, m2->end()));
    EXPECT_FALSE(re.search(subject, subject.size() + 10));  // offset beyond the end
}

TEST(Regex, FullMatchWithAlternation) {
    // Anchoring must cover the whole alternation, not only its last branch.
    const Regex re("a|ab");
    EXPECT_TRUE(re.full_match("ab"));
    EXPECT_TRUE(re.full_match("a"));
    EXPECT_FALSE(re.full_match("abc"));
}

// size() counts group 0 plus the three groups. has(2) is false because (b)? took no part, and
// reading a group past the last one, such as 9, gives empty text.
TEST(Regex, OptionalGroups) {
    const Regex re(R"((a)?(b)?(c))");
    const auto m = re.full_match("ac");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), 4u);
    EXPECT_TRUE(m->has(1));
    EXPECT_FALSE(m->has(2));
    EXPECT_EQ((*m)[2], "");
    EXPECT_TRUE(m->has(3));
    EXPECT_FALSE(m->has(9));
    EXPECT_EQ((*m)[9], "");

    // Groups after the last one that took part are present=false too.
    const Regex tail(R"((x)|(y)(z)?)");
    const auto t = tail.full_match("x");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), 4u);
    EXPECT_TRUE(t->has(1));
    EXPECT_FALSE(t->has(2));
    EXPECT_FALSE(t->has(3));
}

// A group that took part and matched nothing differs from one that took no part: here has(1) is
// true even though its text is empty.
TEST(Regex, EmptyGroupIsPresent) {
    const Regex re(R"(a(b*)c)");
    const auto m = re.full_match("ac");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->has(1));
    EXPECT_EQ((*m)[1], "");

    // An empty subject that has no storage at all still has its empty group.
    const Regex any(R"((x*))");
    const auto e = any.full_match(std::string_view{});
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->has(1));
    EXPECT_EQ((*e)[1], "");
}

// The second constructor argument turns on caseless matching. Folding covers Unicode letters as
// well, so σ matches Σ.
TEST(Regex, Caseless) {
    const Regex re("print", true);
    EXPECT_TRUE(re.full_match("PRINT"));
    EXPECT_TRUE(re.full_match("Print"));
    const Regex strict("print");
    EXPECT_FALSE(strict.full_match("Print"));
    const Regex greek("σ", true);
    EXPECT_TRUE(greek.full_match("Σ"));
}

// a* matches the empty subject with start and end both 0. A pattern that needs a character finds
// nothing in a view with no storage.
TEST(Regex, EmptySubject) {
    const Regex re("a*");
    const auto m = re.full_match("");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start(), 0u);
    EXPECT_EQ(m->end(), 0u);
    EXPECT_FALSE(Regex("a").search(std::string_view{}));
}

// Each subject holds a stray, truncated or surrogate sequence. Every call returns no match, even
// .* which would match any valid text.
TEST(Regex, InvalidUtf8SubjectNeitherCrashesNorMatches) {
    const Regex re(".*");
    const Regex word(R"(\w+)");
    const std::string bad[] = {"abc\xff", "\xc3", "a\xed\xa0\x80z", "\x80\x80", "中\xe4\xb8"};
    for (const auto& s : bad) {
        EXPECT_FALSE(re.full_match(s));
        EXPECT_FALSE(re.search(s));
        EXPECT_FALSE(word.contains(s));
        EXPECT_FALSE(word.search(s, 1));
    }
    // A start offset in the middle of a character does not crash either.
    EXPECT_FALSE(word.search("中文", 1));
}

// A pattern that fails to compile throws std::logic_error, and the message includes the pattern
// text, checked here with "a)".
TEST(Regex, CompileErrorThrows) {
    EXPECT_THROW(Regex("(unclosed"), std::logic_error);
    EXPECT_THROW(Regex("[a-"), std::logic_error);
    try {
        Regex bad("a)");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("a)"), std::string::npos) << e.what();
    }
}

// A hundred one-character groups give 101 entries, counting group 0. Group 100 holds subject[99].
// The final line checks that a small pattern still matches after the large one.
TEST(Regex, ManyGroups) {
    std::string pattern;
    std::string subject;
    for (int i = 0; i < 100; ++i) {
        pattern += "(.)";
        subject += static_cast<char>('a' + i % 26);
    }
    const Regex re(pattern);
    const auto m = re.full_match(subject);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), 101u);
    EXPECT_EQ((*m)[100], std::string(1, subject[99]));
    // A small pattern still works after the match data grew.
    EXPECT_TRUE(Regex("x").full_match("x"));
}

// The subject repeats an alternation 200000 times under a star. Without a trailing c the result
// must be no match, and with it a full match.
TEST(Regex, LongSubjectDeepBacktracking) {
    const Regex re(R"((?:a|b)*c)");
    const std::string subject(200000, 'a');
    EXPECT_FALSE(re.full_match(subject));
    EXPECT_TRUE(re.full_match(subject + "c"));
}

// One static Regex serves eight threads at once, each making 2000 searches. A thread counts only
// matches whose groups hold its own name and number, so any interference drops a count below 2000.
// Each ok[t] is written by thread t alone.
TEST(Regex, SharedAcrossThreads) {
    static const Regex re(R"(^(\w+)\s*=\s*(\d+)$)");
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &ok] {
            for (int i = 0; i < 2000; ++i) {
                const std::string s = "v" + std::to_string(t) + " = " + std::to_string(i);
                const auto m = re.search(s);
                if (m && (*m)[2] == std::to_string(i) && (*m)[1] == "v" + std::to_string(t)) ++ok[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 2000);
}

}  // namespace
}  // namespace vok
