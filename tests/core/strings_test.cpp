// The string and list commands as programs: reads that print, rewrites that change the
// variable in place, list sharing, the reads inside print and on the right of assignments,
// and the lines that are not string commands.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "statements/families.h"
#include "helpers.h"
#include "base/text.h"

namespace vok {
namespace {

using test::program;

struct StrCase {
    const char* body;
    std::vector<OutputRecord> output;
    std::vector<Diag> errors = {};
};

// t = "Hello", cn = "你好世界", e = "", q = say "hi", lst = [1, 'a'], empty = [],
// n = 5, r = 2.5, b = true.
std::vector<std::pair<std::string, Value>> fixture_vars() {
    return {
        {"t", std::string("Hello")},
        {"cn", std::string("你好世界")},
        {"e", std::string()},
        {"q", std::string("say \"hi\"")},
        {"lst", make_list({Int{1}, std::string("a")})},
        {"empty", make_list()},
        {"n", Int{5}},
        {"r", 2.5},
        {"b", true},
    };
}

RunResult run(const std::string& body) { return run_vok(program(body), {}, fixture_vars()); }

void check(const StrCase& c) {
    RunResult r = run(c.body);
    EXPECT_EQ(r.output, c.output) << c.body;
    EXPECT_EQ(r.errors, c.errors) << c.body;
}

// The bracket form of a variable after the run, or "<missing>".
std::string bracket(const RunResult& r, const std::string& name) {
    const Value* v = r.env->find(name);
    return v ? (is_list(*v) ? list_to_text(*std::get<ListPtr>(*v)) : to_text(*v)) : "<missing>";
}

const std::string SIGNAL = "Signal unknown. 未知信号（这是啥？）。 ";
const std::string SYNTAX = "Syntax noise detected. 检测到语法噪音（多余的符号）。 ";

TEST(StrReads, PrintTheirValueInTheDefaultColour) {
    const StrCase cases[] = {
        {"/len/t", {{"5", {}}}},
        {"/len/cn", {{"4", {}}}},  // each Chinese character is one
        {"/len/e", {{"0", {}}}},
        {"/len/lst", {{"2", {}}}},
        {"/len/empty", {{"0", {}}}},
        {"/str/t/0", {{"H", {}}}},
        {"/str/t/4", {{"o", {}}}},
        {"/str/cn/3", {{"界", {}}}},
        {"/str/t/１", {{"e", {}}}},  // a full-width digit is a digit
        {"/str/t/about/ell", {{"True", {}}}},
        {"/str/t/about/ELL", {{"False", {}}}},       // case matters
        {"/str/t/about/\"ell\"", {{"False", {}}}},   // the quotes are searched for too
        {"/str/q/about/\"hi\"", {{"True", {}}}},
        {"/str/cn/about/好世", {{"True", {}}}},
        {"/str/t/about/Hello!", {{"False", {}}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(StrReads, InsidePrint) {
    const StrCase cases[] = {
        {"print(/len/cn)", {{"4", {}}}},
        {"print( /str/cn/1 )", {{"好", {}}}},
        {"print(/str/t/about/lo )", {{"True", {}}}},
        {"print(/str/q/about/\"hi\")", {{"True", {}}}},
        {"print(/str/t/9)", {}, {{2, "字符串 't' 没有第 9 个字符（下标从 0 起，范围 0~4）"}}},
        {"print(/len/nope)", {}, {{2, "变量 'nope' 未定义"}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(StrReads, MessagesStopTheProgramAtTheReadsLine) {
    const StrCase cases[] = {
        {"print(\"before\")\n/str/t/5\nprint(\"after\")",
         {{"before", {}}},
         {{3, "字符串 't' 没有第 5 个字符（下标从 0 起，范围 0~4）"}}},  // index equal to the length
        {"/str/e/0", {}, {{2, "字符串 'e' 没有第 0 个字符（下标从 0 起，范围 0~-1）"}}},
        {"/str/cn/4", {}, {{2, "字符串 'cn' 没有第 4 个字符（下标从 0 起，范围 0~3）"}}},
        {"/len/nope", {}, {{2, "变量 'nope' 未定义"}}},
        {"/str/nope/0", {}, {{2, "变量 'nope' 未定义"}}},
        {"/str/nope/about/x", {}, {{2, "变量 'nope' 未定义"}}},
        {"/len/n", {}, {{2, "变量 'n' 不是字符串或列表，不能取长度（/len/n）"}}},
        {"/len/r", {}, {{2, "变量 'r' 不是字符串或列表，不能取长度（/len/r）"}}},
        {"/len/b", {}, {{2, "变量 'b' 不是字符串或列表，不能取长度（/len/b）"}}},
        {"/str/lst/0", {}, {{2, "变量 'lst' 不是字符串，不能用 /str/lst/0 取字符"}}},
        {"/str/n/1", {}, {{2, "变量 'n' 不是字符串，不能用 /str/n/1 取字符"}}},
        {"/str/lst/about/a", {}, {{2, "变量 'lst' 不是字符串，不能用 about 判断是否包含"}}},
        {"/str/n/about/5", {}, {{2, "变量 'n' 不是字符串，不能用 about 判断是否包含"}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(StrReads, OnTheRightOfAnAssignmentStoreWithoutPrinting) {
    RunResult r = run("k = /len/cn\nc = /str/cn/2\nh = /str/t/about/ll\nno = /str/t/about/xyz\nprint(k)");
    EXPECT_EQ(r.errors, std::vector<Diag>{});
    EXPECT_EQ(test::texts(r.output), std::vector<std::string>{"4"});
    ASSERT_NE(r.env->find("k"), nullptr);
    EXPECT_EQ(*r.env->find("k"), Value{Int{4}});
    EXPECT_EQ(*r.env->find("c"), Value{std::string("世")});
    EXPECT_EQ(*r.env->find("h"), Value{true});
    EXPECT_EQ(*r.env->find("no"), Value{false});
}

TEST(StrReads, AStoredContainmentCountsAsOneOrZero) {
    const StrCase cases[] = {
        {"h = /str/t/about/ll\nfor(h):\n    print(\"once\")", {{"once", {}}}},
        {"h = /str/t/about/zz\nfor(h):\n    print(\"never\")\nprint(\"end\")", {{"end", {}}}},
        {"h = /str/t/about/ll\nif h = 1:\n    print(\"one\")", {{"one", {}}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(StrReads, AFailingReadEndsTheAssignmentAndLeavesTheTarget) {
    const StrCase cases[] = {
        {"v = 1\nv = /str/t/5", {}, {{3, "字符串 't' 没有第 5 个字符（下标从 0 起，范围 0~4）"}}},
        {"v = 1\nv = /len/n", {}, {{3, "变量 'n' 不是字符串或列表，不能取长度（/len/n）"}}},
        {"v = 1\nv = /str/nope/about/y", {}, {{3, "变量 'nope' 未定义"}}},
    };
    for (const auto& c : cases) {
        check(c);
        EXPECT_EQ(bracket(run(c.body), "v"), "1") << c.body;
    }
}

TEST(StrRewrites, CaseConversionReplacesTheTextAndPrintsNothing) {
    const StrCase cases[] = {
        {"/str/t/b/\nprint(t)", {{"HELLO", {}}}},
        {"/str/t/s/\nprint(t)", {{"hello", {}}}},
        {"s = \"straße\"\n/str/s/b/\nprint(s)\n/len/s", {{"STRASSE", {}}, {"7", {}}}},
        {"s = \"ÀÉÎ Ω\"\n/str/s/s/\nprint(s)", {{"àéî ω", {}}}},
        {"s = \"a你b\"\n/str/s/b/\nprint(s)", {{"A你B", {}}}},
        {"/str/e/b/\nprint(\"[\" and e and \"]\")", {{"[]", {}}}},
        {"u = t\n/str/u/b/\nprint(t)\nprint(u)", {{"Hello", {}}, {"HELLO", {}}}},  // texts are values
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// A text is case-mapped in pieces (the mapping engine counts in 32 bits, so a text of
// 2 GiB or more cannot go whole); cut into pieces of every small size, each text maps as
// it does whole. A final Σ becomes ς only at the end of a word, so no cut may part it from
// the letters around it, nor from the apostrophes and dots its context reaches past.
TEST(StrRewrites, CaseMappingInPiecesMapsAsTheWholeText) {
    const struct {
        const char* text;
        bool upper;
        const char* mapped;
    } cases[] = {
        {"ΟΔΟΣ ΟΔΟΣΑ ΟΔΟΣ'Α Σ.", false, "οδος οδοσα οδοσ'α σ."},
        {"ΑΣ'' ΑΣ''Β Σ", false, "ας'' ασ''β σ"},
        {"straße İst", false, "straße i̇st"},
        {"straße ǆ ﬁ", true, "STRASSE Ǆ FI"},
        {"你好ÀÉ", false, "你好àé"},
    };
    for (const auto& c : cases) {
        for (std::size_t piece = 1; piece <= 12; ++piece) {
            EXPECT_EQ(full_case_mapping(c.text, c.upper, piece), std::optional<std::string>(c.mapped)) << c.text << " / " << piece;
        }
    }
    // No place to cut within the most a piece may take: refused, not cut short or emptied.
    EXPECT_EQ(full_case_mapping("ΣΣΣΣΣΣΣΣ", false, 2, 6), std::nullopt);
    EXPECT_EQ(full_case_mapping("ΣΣΣ Α ΣΣΣ", false, 2, 9), std::optional<std::string>("σσς α σσς"));
}

// Containment of a part that nearly matches at every place: a plain search compares the
// part again at each of the 8 Mi places (seconds); a linear one takes some milliseconds.
TEST(StrReads, ContainmentOfALongNearMatchIsFound) {
    const std::string part = std::string((64 << 10) - 1, 'a') + "b";
    const std::string source = program("t = \"aaaaaaaaaaaaaaaa\"\nfor(19):\n    t = t and t\nu = t and \"" + part +
                                       "\"\n/str/t/about/" + part + "\n/str/u/about/" + part);
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run_vok(source);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.output, (std::vector<OutputRecord>{{"False", {}}, {"True", {}}}));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_LT(seconds, 3.0);  // some tenths of a second; the plain search took over ten
}

TEST(StrRewrites, MessagesAndAFailedCommandChangesNothing) {
    const StrCase cases[] = {
        {"/str/nope/b/", {}, {{2, "变量 'nope' 未定义"}}},
        {"/str/nope/and/1", {}, {{2, "变量 'nope' 未定义"}}},
        {"/str/n/b/", {}, {{2, "变量 'n' 不是字符串，不能转大写（/str/n/b/）"}}},
        {"/str/lst/s/", {}, {{2, "变量 'lst' 不是字符串，不能转小写（/str/lst/s/）"}}},
        {"/str/t/and/x", {}, {{2, "变量 't' 不是列表，不能用 and 追加（/str/t/and/...）"}}},
        {"/str/b/take/x/to/0", {}, {{2, "变量 'b' 不是列表，不能用 take 替换（/str/b/take/.../to/...）"}}},
        {"/str/lst/take/x/to/2", {}, {{2, "列表 'lst' 没有第 2 位（下标从 0 起，范围 0~1）"}}},
        {"/str/lst/take/x/to/-1", {}, {{2, "列表 'lst' 没有第 -1 位（下标从 0 起，范围 0~1）"}}},
        {"/str/empty/take/x/to/0", {}, {{2, "列表 'empty' 没有第 0 位（下标从 0 起，范围 0~-1）"}}},
    };
    for (const auto& c : cases) {
        check(c);
        RunResult r = run(c.body);
        EXPECT_EQ(bracket(r, "lst"), "[1, 'a']") << c.body;
        EXPECT_EQ(bracket(r, "t"), "Hello") << c.body;
    }
}

TEST(StrItems, WhatAnAppendOrAReplacementPutsIntoTheList) {
    struct ItemCase {
        const char* body;
        const char* lst;
    };
    const ItemCase cases[] = {
        {"/str/lst/and/word", "[1, 'a', 'word']"},  // a bare word is a text
        {"/str/lst/and/7", "[1, 'a', 7]"},
        {"/str/lst/and/-2.50", "[1, 'a', -2.5]"},
        {"/str/lst/and/１２", "[1, 'a', 12]"},
        {"/str/lst/and/\"7\"", "[1, 'a', '7']"},
        {"/str/lst/and/'two words'", "[1, 'a', 'two words']"},
        {"/str/lst/and/\"\"", "[1, 'a', '']"},
        {"/str/lst/and/  t  ", "[1, 'a', 'Hello']"},  // a variable gives its value
        {"/str/lst/and/b", "[1, 'a', True]"},
        {"/str/lst/and/a/b/c.txt", "[1, 'a', 'a/b/c.txt']"},  // an item holding / is taken whole
        {"/str/lst/and/x/take/y/to/0", "[1, 'a', 'x/take/y/to/0']"},
        {"/str/lst/and/1, 2", "[1, 'a', '1, 2']"},
        {"/str/lst/take/word/to/1", "[1, 'word']"},
        {"/str/lst/take/-9/to/0", "[-9, 'a']"},  // a number over a number
        {"/str/lst/take/7/to/1", "[1, 7]"},     // a number over a text
        {"/str/lst/take/ 3.0 /to/0", "[3.0, 'a']"},
        {"/str/lst/take/x/to/1/to/0", "['x/to/1', 'a']"},  // the last /to/ with a number decides
        {"/str/lst/take/a/to/b/to/1", "[1, 'a/to/b']"},
        {"/str/lst/take/cn/to/0", "['你好世界', 'a']"},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.body);
        EXPECT_EQ(r.errors, std::vector<Diag>{}) << c.body;
        EXPECT_EQ(bracket(r, "lst"), c.lst) << c.body;
    }
}

TEST(StrItems, ListsAreSharedByEveryHolder) {
    const StrCase cases[] = {
        // appending a list variable puts that very list in: a later append through the
        // other name shows inside the outer list
        {"a = [1]\nk = [2]\n/str/a/and/k\n/str/k/and/3\nprint(str a)", {{"1,[2, 3]", {}}}},
        // a replacement shares in the same way
        {"a = [1]\nk = [2]\n/str/a/take/k/to/0\n/str/k/and/3\nprint(a)", {{"[2, 3]", {}}}},
        // after a copy both names hold one list
        {"a = [1]\nc = a\n/str/c/and/2\nprint(a)\n/str/a/take/9/to/0\nprint(c)", {{"12", {}}, {"92", {}}}},
        // a changed inner list shows through an element read of the outer one
        {"a = [0]\nk = []\n/str/a/take/k/to/0\n/str/k/and/x\nprint(int 0 a)\n/len/k", {{"['x']", {}}, {"1", {}}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(StrRecognition, NodesCarryTheirFieldsAndTheirLine) {
    auto r = parse(program("\n/str/a/b/\n/str/a/s/\n/str/a/and/ p/q \n/str/a/take/x/to/y/to/-3\n"
                           "/len/a\n/str/a/12\n/str/a/about/ x)"));
    ASSERT_TRUE(r.ok()) << r.errors[0].message;
    ASSERT_EQ(r.tree.size(), 7u);
    const NodeKind kinds[] = {NodeKind::STR_UPPER, NodeKind::STR_LOWER, NodeKind::STR_APPEND, NodeKind::STR_SETAT,
                              NodeKind::STR_LEN,   NodeKind::STR_CHAR,  NodeKind::STR_ABOUT};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(r.tree[i]->type, kinds[i]) << i;
        EXPECT_EQ(r.tree[i]->line, static_cast<int>(i) + 3) << i;
        EXPECT_EQ(r.tree[i]->ref.value_or(""), "a") << i;
    }
    EXPECT_EQ(r.tree[2]->more().item.value_or(""), "p/q");
    EXPECT_EQ(r.tree[3]->more().item.value_or(""), "x/to/y");
    EXPECT_EQ(r.tree[3]->more().index.value_or(0), -3);
    EXPECT_EQ(r.tree[5]->more().index.value_or(0), 12);
    EXPECT_EQ(r.tree[6]->more().sub.value_or(""), " x)");
}

TEST(StrRecognition, TheSameFormsForOtherGrammars) {
    NodePtr node = _parse_str_command("/str/v/take/\"a b\"/to/4", 9);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, NodeKind::STR_SETAT);
    EXPECT_EQ(node->line, 9);
    EXPECT_EQ(node->more().item.value_or(""), "\"a b\"");
    EXPECT_EQ(_parse_str_command("/str/v/B/", 9), nullptr);
    EXPECT_EQ(_parse_str_command("print(/len/v)", 9), nullptr);

    auto read = _match_str_read_val("/str/v/about/a/b");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, StrReadKind::about);
    EXPECT_EQ(read->sub, "a/b");
    EXPECT_FALSE(_match_str_read_val("/str/v/b/").has_value());  // rewrites are not reads
}

TEST(StrRecognition, TextsThatAreNoStringCommand) {
    const StrCase cases[] = {
        {"/str/t/-1", {}, {{2, SIGNAL + "/str/t/-1"}}},
        {"/str/t/about/", {}, {{2, SIGNAL + "/str/t/about/"}}},
        {"/str/t/B/", {}, {{2, SIGNAL + "/str/t/B/"}}},
        {"/str/lst/and/", {}, {{2, SIGNAL + "/str/lst/and/"}}},
        {"/str/lst/take/x/to/", {}, {{2, SIGNAL + "/str/lst/take/x/to/"}}},
        {"/str/lst/take/x/to/1.5", {}, {{2, SIGNAL + "/str/lst/take/x/to/1.5"}}},
        {"/len/1t", {}, {{2, SIGNAL + "/len/1t"}}},
        {"/len/t extra", {}, {{2, SIGNAL + "/len/t extra"}}},
        {"/str/名字/b/", {}, {{2, CHINESE_NAME_LINE_MESSAGE + "/str/名字/b/"}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(StrRecognition, RewritesInsidePrintAreStillRefused) {
    const char* lines[] = {"print(/str/t/b/)", "print(/str/t/s/)", "print(/str/lst/and/x)",
                           "print( /str/lst/take/1/to/0 )"};
    for (const char* line : lines) {
        const std::string detail = std::string(line) +
                                   "（/str/名字/b/、/s/、/and/、/take/.../to/ 是改写语句，不能放进 print()。请单独写命令（如 "
                                   "/str/a/b/）后再用 print(a) 查看结果）";
        RunResult r = run(std::string(line) + "\nprint(\"not run\")");
        EXPECT_EQ(r.output, OutputList{}) << line;
        EXPECT_EQ(r.errors, (std::vector<Diag>{{2, SYNTAX + detail}})) << line;
    }
}

}  // namespace
}  // namespace vok
