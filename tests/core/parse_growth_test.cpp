// Programs of shapes whose parse once cost the square of their size: many touch bindings
// after many statements, many else lines, a definition with many parameters and a call
// with many arguments. Each parses well within a bound that is ten times its usual time
// and that the square-cost parse misses by a factor of ten or more, and reads as its
// short form does.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "helpers.h"

namespace vok {
namespace {

using Clock = std::chrono::steady_clock;

// Each shape parses in a tenth of this or less (a sanitizer build included).
constexpr auto BOUND = std::chrono::seconds(3);

std::string lines_of(const std::string& line, size_t n) {
    std::string out;
    out.reserve((line.size() + 1) * n);
    for (size_t i = 0; i < n; ++i) {
        out += line;
        out += '\n';
    }
    return out;
}

// A name of 200 letters that ends in the number i: comparing two of them reads them whole.
std::string long_name(char first, size_t i) {
    std::string digits = std::to_string(i);
    return std::string(1, first) + std::string(200 - digits.size(), 'x') + digits;
}

struct Shape {
    const char* name;
    std::function<std::string()> source;
    std::function<void(const ParseResult&)> check;
};

const size_t LINES = 20000;
const size_t PARAMETERS = 20000;
const size_t ARGUMENTS = 40000;

TEST(ParseGrowth, ShapesOnceQuadraticParseWithinTheBound) {
    const Shape shapes[] = {
        {"many lines, then many touch bindings to a missing object",
         [] { return "/being/\n" + lines_of("a = 1", LINES) + lines_of("/e/zz/e/", LINES); },
         [](const ParseResult& r) {
             ASSERT_EQ(r.errors.size(), LINES);
             EXPECT_EQ(r.errors.front().line, static_cast<int>(LINES) + 2);
             EXPECT_EQ(r.errors.back().line, static_cast<int>(2 * LINES) + 1);
         }},
        {"many lines, one object at the end, many touch bindings to it",
         [] {
             return "/being/\n" + lines_of("a = 1", 2 * LINES) + "/bot/b/txt/\"t\"/x=0/y=0\n" +
                    lines_of("/e/b/e/#print(\"x\")", 2 * LINES);
         },
         [](const ParseResult& r) {
             ASSERT_TRUE(r.errors.empty());
             ASSERT_EQ(r.tree.size(), 4 * LINES + 1);
             const Node& button = *r.tree[2 * LINES];
             ASSERT_EQ(button.more().touch.size(), 1u);
             EXPECT_EQ(button.more().touch.front()->type, NodeKind::PRINT);
         }},
        {"many lines, then as many else lines without an if",
         [] { return "/being/\n" + lines_of("a = 1", 2 * LINES) + lines_of("else:", 2 * LINES); },
         [](const ParseResult& r) {
             ASSERT_EQ(r.errors.size(), 2 * LINES);
             EXPECT_EQ(r.errors.front().message, "Syntax noise detected. 检测到语法噪音（多余的符号）。 else 没有对应的 if");
         }},
        {"one definition with many long parameters",
         [] {
             std::string line = "/def/(f)";
             for (size_t i = 0; i < PARAMETERS; ++i) {
                 line += "/v/" + long_name('p', i);
             }
             return "/being/\n" + line + "#print(\"x\")\n";
         },
         [](const ParseResult& r) {
             ASSERT_TRUE(r.errors.empty());
             ASSERT_EQ(r.tree.size(), 1u);
             const auto& params = *r.tree[0]->more().params;
             ASSERT_EQ(params.size(), PARAMETERS);
             EXPECT_EQ(params.back(), long_name('p', PARAMETERS - 1));
         }},
        {"one call with many long arguments",
         [] {
             std::string line = "def f ";
             for (size_t i = 0; i < ARGUMENTS; ++i) {
                 line += "/" + long_name('a', i) + "=" + std::to_string(i);
             }
             return "/being/\n" + line + "\n";
         },
         [](const ParseResult& r) {
             ASSERT_TRUE(r.errors.empty());
             ASSERT_EQ(r.tree.size(), 1u);
             const auto& args = *r.tree[0]->more().args;
             ASSERT_EQ(args.size(), ARGUMENTS);
             EXPECT_EQ(args.back().first, long_name('a', ARGUMENTS - 1));
             EXPECT_EQ(args.back().second, std::to_string(ARGUMENTS - 1));
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string source = shape.source();
        const auto start = Clock::now();
        const ParseResult r = parse(source);
        const auto took = Clock::now() - start;
        EXPECT_LT(took, BOUND) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        shape.check(r);
    }
}

// The table that finds a parameter given twice keeps what a call always did: the first
// place and the last value.
TEST(ParseGrowth, AParameterGivenTwiceKeepsItsFirstPlaceAndLastValue) {
    const ParseResult r = parse(test::program("def f /a=1/b=2/a=3/c=4/b=5"));
    ASSERT_TRUE(r.errors.empty());
    const auto& args = *r.tree[0]->more().args;
    const std::vector<std::pair<std::string, std::string>> expected = {{"a", "3"}, {"b", "5"}, {"c", "4"}};
    EXPECT_EQ(args, expected);
}

}  // namespace
}  // namespace vok
