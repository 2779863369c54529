// Long lines: a pasted run of blanks or a long list of popup fragments reads exactly like
// its short form, and a line the pattern engine gives up on is reported at that line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statements/families.h"
#include "helpers.h"
#include "base/pattern.h"

namespace vok {
namespace {

using test::program;
using test::texts;

// Two hundred thousand blanks: long enough that handling them character by character with
// backtracking would show up.
const std::string BLANKS(200000, ' ');

// reserve sizes the buffer once for the whole result; times 0 gives an empty string.
std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Each program runs twice: with "_" standing for one blank and for 200,000 of them.
TEST(LongBlankRuns, ReadLikeTheShortForm) {
    struct Case {
        const char* body;
        // output lists the printed texts in order; the cases expect no errors.
        std::vector<std::string> output;
    };
    const Case cases[] = {
        {"a = 1\nif a_= 1:\n    print(\"yes\")\nelse:\n    print(\"no\")", {"yes"}},
        {"a = 1\nif a_= 2:\n    print(\"yes\")\nelse:\n    print(\"no\")", {"no"}},
        {"a = 1\nif a_!=_2:\n    print(\"differ\")", {"differ"}},
        {"a = 3\nfor a_=_3:\n    print(\"never\")\nprint(\"after\")", {"after"}},
        {"a = 2\nb = a_+_5\nprint(str b)", {"7"}},
        {"a = 2\nb = a_-_5\nprint(str b)", {"-3"}},
        {"b =_-1_+_-4\nprint(str b)", {"-5"}},  // the cut is at the first sign after a character
        {"b = 3_-_-4\nprint(str b)", {"7"}},
        {"c = \"b\"\nprint(\"a\"_and_c)", {"ab"}},
        {"c = \"b\"\nprint(_\"a\" and c_) c=31", {"ab"}},
        {"print(_\"x\"_)", {"x"}},
        {"s = \"hello\"\nprint(/str/s/about/l_)", {"True"}},
        {"s = \"hello\"\nprint(/str/s/about/_l)", {"False"}},  // blanks before the text are searched for
    };
    for (const auto& c : cases) {
        // Each body runs once with a single blank in place of each "_" and once with BLANKS there.
        for (const std::string& blank : {std::string(" "), BLANKS}) {
            std::string body = c.body;
            // The next search starts past the inserted blanks, so each replacement does not rescan
            // up to 200,000 characters already known to hold no "_".
            for (size_t at = body.find('_'); at != std::string::npos; at = body.find('_', at + blank.size())) {
                body.replace(at, 1, blank);
            }
            RunResult r = run_vok(program(body));
            EXPECT_EQ(texts(r.output), c.output) << c.body << " with " << blank.size() << " blanks";
            // Only the first 200 characters of an error are shown, because its message may carry
            // the whole long line.
            EXPECT_TRUE(r.errors.empty()) << c.body << " with " << blank.size() << " blanks: "
                                          << (r.errors.empty() ? "" : r.errors.front().message.substr(0, 200));
        }
    }
}

TEST(LongBlankRuns, AnUnrecognisedLineIsShownWhole) {
    const std::string line = "x" + BLANKS + "y";
    ParseResult r = parse(program("a = 1\n" + line));
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 3);
    // The message ends with the whole line, all its blanks included.
    EXPECT_EQ(r.errors[0].message, "Signal unknown. 未知信号（这是啥？）。 " + line);
}

TEST(LongBlankRuns, FragmentInsideAndBeforeItsParenthesis) {
    Env env;
    env.set("a", Int{4});
    // Blanks inside the parentheses, around the name, still give the value of a.
    EXPECT_EQ(_interpolate_text(std::string_view("[str(" + BLANKS + "a" + BLANKS + ")]"), env), "[4]");
    // Blanks between str and its parenthesis are allowed, and the parenthesised expression is
    // evaluated: 4 * 2 gives 8.
    EXPECT_EQ(_interpolate_text(std::string_view("[str" + BLANKS + "(a * 2)]"), env), "[8]");
    EXPECT_EQ(_interpolate_text(std::string_view("[str" + BLANKS + "a]"), env), "[4]");
    // no closing parenthesis: the fragment stays as written
    const std::string open = "[str(" + BLANKS + "a";
    EXPECT_EQ(_interpolate_text(std::string_view(open), env), open);
}

TEST(LongFragmentLists, EveryFragmentIsFilledIn) {
    Env env;
    env.set("a", Int{1});
    env.set("name", std::string("小明"));
    // 100,000 copies of "str(a + 1) " each become "2 ", with a = 1.
    EXPECT_EQ(_interpolate_text(std::string_view(repeat("str(a + 1) ", 100000)), env), repeat("2 ", 100000));
    // The bare form "str name" ends at the comma, and the Chinese text passes through unchanged.
    EXPECT_EQ(_interpolate_text(std::string_view(repeat("str name,", 100000)), env), repeat("小明,", 100000));
    // a fragment that cannot be filled stays as written among the others
    EXPECT_EQ(_interpolate_text(std::string_view(repeat("str(a) str(a/0) ", 50000)), env), repeat("1 str(a/0) ", 50000));
    // openings with no ")" after them stay as written, and finding that out reads the text once
    EXPECT_EQ(_interpolate_text(std::string_view("str(a) str name " + repeat("str(a ", 200000)), env),
              "1 小明 " + repeat("str(a ", 200000));
}

TEST(LongFragmentLists, APopupWithManyTagsAndFragments) {
    // In the popup, <ti> gives the title, each <txt> pair a line, each <bot> pair a button's text
    // and each <cil> pair its click text; the fragments are filled in with n = 3.
    RunResult r = run_vok(program("import pop\nn = 3\n{pop}<ti>str n<ti>" + repeat("<txt>str(n * 2)<txt>", 100000) +
                                  repeat("<bot>str n<bot><cil>c str(n)<cil>", 1000) + "{pop}"));
    ASSERT_TRUE(r.errors.empty()) << r.errors.front().message;
    ASSERT_EQ(r.popups.size(), 1u);
    const PopupSpec& spec = *r.popups[0].spec;
    EXPECT_EQ(spec.title, "3");
    ASSERT_EQ(spec.lines.size(), 100000u);
    // Every <txt> line is str(n * 2), which is "6".
    EXPECT_EQ(spec.lines.front().text, "6");
    EXPECT_EQ(spec.lines.back().text, "6");
    EXPECT_EQ(spec.lines.back().kind, "txt");
    ASSERT_EQ(spec.buttons.size(), 1000u);
    EXPECT_EQ(spec.buttons.back().text, "3");
    // The click text "c str(n)" is filled in to "c 3".
    EXPECT_EQ(spec.buttons.back().click, "c 3");
}

TEST(LongFragmentLists, ManySignsBeforeAnOperand) {
    Env env;
    env.set("a", Int{2});
    env.set("r", 1.5);
    // 1,000,001 minus signs is an odd count, so a = 2 comes out negated.
    EXPECT_EQ(to_text(*eval_fragment(repeat("-", 1000001) + "a", env)), "-2");
    // Blanks between the signs still count; 1,000,000 is even, so the value stays 2.
    EXPECT_EQ(to_text(*eval_fragment(repeat("- ", 1000000) + "a", env)), "2");
    // Each "+-" pair holds one minus, and 500,001 of them is odd, so r = 1.5 becomes -1.5.
    EXPECT_EQ(to_text(*eval_fragment(repeat("+-", 500001) + "r", env)), "-1.5");
    EXPECT_EQ(to_text(*eval_fragment("-+-a", env)), "2");
    EXPECT_EQ(to_text(*eval_fragment("3 - -a", env)), "5");
    // A sign in front of a quoted text makes the fragment fail, however many signs there are.
    EXPECT_FALSE(eval_fragment(repeat("-", 1000000) + "'x'", env));
    EXPECT_FALSE(eval_fragment("+'x'", env));
}

TEST(LongFragmentLists, SignsOnTruthValuesAndTheSmallestInteger) {
    Env env;
    // The smallest 64-bit integer, written as -max - 1 because its magnitude does not fit as a
    // positive literal.
    env.set("big", Int{-9223372036854775807LL - 1});
    EXPECT_EQ(to_text(*eval_fragment("+True", env)), "True");  // "+" keeps a truth value
    EXPECT_EQ(to_text(*eval_fragment("-True", env)), "-1");
    EXPECT_EQ(to_text(*eval_fragment("--True", env)), "1");    // the first "-" made it a number
    EXPECT_EQ(to_text(*eval_fragment("+big", env)), "-9223372036854775808");
    // Negating the smallest integer has no 64-bit result, so the fragment fails instead of
    // wrapping.
    EXPECT_FALSE(eval_fragment("-big", env));
    EXPECT_FALSE(eval_fragment("--big", env));                 // its negation overflows first
}

// The full diagnostic text expected when the pattern engine stops at its match limit.
const std::string GAVE_UP = "Signal unknown. 未知信号（这是啥？）。 这一行太长或太复杂，读不完（match limit exceeded），"
                            "请把它拆成几行短一些的语句";

TEST(PatternEngineGivesUp, TheLineIsReportedNotTakenAsUnmatched) {
    ParseResult r;
    {
        // A limit of 1 is too small for any real match; it holds only inside this block.
        const MatchLimitScope tiny(1);
        r = parse(program("a = 1\n\n  print(\"hi\")"));
    }
    EXPECT_EQ(r.errors, (std::vector<Diag>{{2, GAVE_UP}, {4, GAVE_UP}}));
    // the limit ends with its scope
    EXPECT_TRUE(parse(program("a = 1\n\n  print(\"hi\")")).ok());
}

TEST(PatternEngineGivesUp, RegexThrowsWithTheEngineReason) {
    const Regex re("^(.+?)=(.+)$");
    const MatchLimitScope tiny(1);
    try {
        re.search("abc=d");
        // Reached only if search returned instead of throwing.
        FAIL() << "no failure";
    } catch (const RegexFailure& failure) {
        EXPECT_STREQ(failure.what(), "match limit exceeded");
        // The failure keeps the engine's own code next to its message.
        EXPECT_EQ(failure.code(), -47);
    }
}

TEST(PatternEngineGivesUp, WhileRunningTheStatementsLineIsReported) {
    // A node built by hand works its condition out while it runs.
    auto inner = make_node(NodeKind::IF, 7);
    inner->condition = std::string("a = 1");
    auto outer = make_node(NodeKind::FOR_N, 6);
    outer->edit_more().count = Int{2};
    outer->body = {inner};
    Env env;
    env.set("a", Int{1});
    OutputList output;
    StageList objects;
    const MatchLimitScope tiny(1);
    EXPECT_EQ(run_handler({outer}, env, output, objects), (Diag{7, GAVE_UP}));
}

TEST(PatternEngineGivesUp, InterpolationLeavesTheTextAsWritten) {
    Env env;
    env.set("a", Int{1});
    const MatchLimitScope tiny(1);
    // Under the limit, neither the parenthesised nor the bare fragment can be read, so the text
    // comes back unchanged instead of failing.
    EXPECT_EQ(_interpolate_text(std::string_view("x str(a) y str a"), env), "x str(a) y str a");
}

}  // namespace
}  // namespace vok
