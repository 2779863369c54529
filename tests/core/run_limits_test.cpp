// The limits every run keeps: the memory its values may take, nesting on a small thread
// stack, conditions of thousands of terms, and lists that hold themselves going with the
// environment that held them.

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "helpers.h"
#include "user_library_fixture.h"

namespace vok {
namespace {

using test::program;
using test::texts;

const std::string OVER_64_MIB = "Memory overflow. 内存溢出（装不下了）。 程序用的内存超过了上限 64 MiB"
                                "（文字或列表越变越大，可能是循环里在不停地加长）";
const std::string TOO_DEEP = "Signal unknown. 未知信号（这是啥？）。 运行时错误: "
                             "嵌套太深（函数或语句层层调用超过了上限，可能是函数无限调用自己）";

// ---------------------------------------------------------------------------------------
// Memory.

struct MemoryCase {
    const char* name;
    const char* body;
    std::vector<std::string> output;
    std::vector<Diag> errors;
};

class MemoryLimit : public testing::TestWithParam<MemoryCase> {};

std::string joined(int terms, const std::string& term, const std::string& separator);

// The program of a case; one whose text is too long to write out is made here.
std::string body_of(const MemoryCase& c) {
    if (c.body != nullptr) {
        return c.body;
    }
    return "a = 1\nif " + joined(200000, "a", " != ") + ":\n    print(\"x\")";
}

TEST_P(MemoryLimit, GrowthPastTheLimitEndsAtTheStatementThatCrossedIt) {
    const MemoryCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed memory resident for a while, which the gathering of dropped
    // cycles reads as growth of the process.
    if (std::string_view(c.name).starts_with("Dropped")) {
        GTEST_SKIP() << "resident size is not the program's under AddressSanitizer";
    }
#endif
    HostCallbacks host;
    host.memory_limit = std::size_t{64} << 20;
    const std::string body = body_of(c);
    RunResult r = run_vok(program(body), host);
    EXPECT_EQ(texts(r.output), c.output) << body.substr(0, 200);
    EXPECT_EQ(r.errors, c.errors) << body.substr(0, 200);
}

// Printed lines are kept for the run's results, so they count as what the run holds: a
// print of a big text, or of a list of them, ends the run once the kept lines pass the
// limit. Where exactly depends on what the process held at the start, so only the bound
// on the lines kept before it is checked.
TEST(MemoryLimitOfPrints, KeptLinesEndTheRunAtThePrintThatCrossedTheLimit) {
    const std::string eight_mib = "s = \"abcdefghijklmnop\"\nfor(19):\n    s = s and s\n";
    const struct {
        const char* name;
        std::string body;
        int line;
    } cases[] = {
        {"a text", eight_mib + "for(20):\n    print(s)", 6},
        {"a list", eight_mib + "b = [s, s]\nfor(20):\n    print(b)", 7},
        {"a list's str form", eight_mib + "b = [s, s]\nfor(20):\n    print(str b)", 7},
        {"a joined text", eight_mib + "for(20):\n    print(s and \"!\")", 6},
    };
    for (const auto& c : cases) {
        HostCallbacks host;
        host.memory_limit = std::size_t{64} << 20;
        RunResult r = run_vok(program(c.body), host);
        EXPECT_EQ(r.errors, (std::vector<Diag>{{c.line, OVER_64_MIB}})) << c.name;
        EXPECT_LT(r.output.size(), 8u) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MemoryLimit,
    testing::Values(
        // 10 characters doubled 20 times: 10 MiB, well inside.
        MemoryCase{"DoublingInside", "s = \"abcdefghij\"\nfor(20):\n    s = s and s\nprint(/len/s)", {"10485760"}, {}},
        // Doubled 40 times it would be 10 TiB; the join that would pass 64 MiB is refused.
        MemoryCase{"DoublingPast", "s = \"abcdefghij\"\nfor(40):\n    s = s and s\nprint(/len/s)", {}, {{4, OVER_64_MIB}}},
        // A hundred million numbers appended one by one.
        MemoryCase{"HundredMillionAppends", "l = []\ni = 0\nfor(10000):\n    for(10000):\n        i = i + 1\n        /str/l/and/i\nprint(/len/l)",
                   {},
                   {{7, OVER_64_MIB}}},
        // A text of 832 KiB appended ten thousand times: each element is a copy of its own.
        MemoryCase{"BigTextAppends", "s = \"abcdefghijklmnopqrstuvwxyz\"\nfor(15):\n    s = s and s\nl = []\nfor(10000):\n"
                   "    /str/l/and/s\nprint(/len/l)",
                   {},
                   {{7, OVER_64_MIB}}},
        // A list literal naming a text of 4 MiB eight times holds eight copies: 32 MiB a pass.
        MemoryCase{"ListLiteralCopies", "s = \"abcdefghijklmnop\"\nfor(18):\n    s = s and s\nl = []\nfor(12):\n"
                   "    b = [s, s, s, s, s, s, s, s]\n    /str/l/and/b\nprint(/len/l)",
                   {},
                   {{7, OVER_64_MIB}}},
        // `a != a != ...` over a megabyte: each level of the comparison keeps the rest of the
        // line again, two hundred levels deep.
        MemoryCase{"LongComparisonChain", nullptr, {}, {{3, OVER_64_MIB}}},
        // A million lists that hold themselves, each dropped at once: the run keeps none.
        MemoryCase{"DroppedCycles", "for(1000):\n    for(1000):\n        a = []\n        /str/a/and/a\nprint(\"done\")",
                   {"done"},
                   {}},
        // Lists that hold each other in pairs, dropped a hundred thousand times.
        MemoryCase{"DroppedPairs", "for(100):\n    for(1000):\n        a = [1]\n        b = [a]\n        /str/a/and/b\nprint(\"done\")",
                   {"done"},
                   {}}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

TEST(MemoryLimitOfEventBodies, AnEventBodyKeepsTheLimitOfItsRun) {
    HostCallbacks host;
    host.memory_limit = std::size_t{64} << 20;
    RunResult r = run_vok(program("s = \"abcdefghij\""), host);
    ASSERT_TRUE(r.errors.empty());
    ParseResult body = parse(program("for(40):\n    s = s and s"));
    ASSERT_TRUE(body.ok());
    OutputList out;
    EXPECT_EQ(run_handler(body.tree, *r.env, out, *r.stage), (Diag{3, OVER_64_MIB}));
}

// What a library makes in Python is memory of the run too: a text of 200 MiB handed to
// the program, kept by the module, or printed, ends a run limited to 64 MiB, and so does
// Python running out of memory, all at the library statement's line.
class MemoryLimitOfLibraries : public test::UserLib {};

TEST_F(MemoryLimitOfLibraries, BigValuesMadeInPythonEndTheRunAtTheLibraryStatement) {
    const std::string name = fresh("big");
    write_lib(name,
              "KEPT = []\n"
              "def parse_line(text, line, sm):\n"
              "    return ({'type': 'BIG', 'text': text} if text.startswith('big ') else None), None\n"
              "def execute(node, env, registry, moves, output):\n"
              "    KEPT.clear()\n"
              "    what = node.text[4:]\n"
              "    if what == 'store':\n"
              "        env['t'] = 'x' * (200 << 20)\n"
              "    elif what == 'keep':\n"
              "        KEPT.append('x' * (200 << 20))\n"
              "    elif what == 'print':\n"
              "        output.append('x' * (200 << 20))\n"
              "    elif what == 'fail':\n"
              "        raise MemoryError()\n");
    for (const char* what : {"store", "keep", "print", "fail"}) {
        HostCallbacks host;
        host.memory_limit = std::size_t{64} << 20;
        RunResult r = run_vok(program("import " + name + "\nprint(\"before\")\nbig " + what + "\nprint(\"after\")"), host);
        EXPECT_EQ(texts(r.output), std::vector<std::string>{"before"}) << what;
        EXPECT_EQ(r.errors, (std::vector<Diag>{{4, OVER_64_MIB}})) << what;
        EXPECT_EQ(r.env->find("t"), nullptr) << what;
    }
}

// ---------------------------------------------------------------------------------------
// Depth, on a thread whose stack is as small as hosts give their workers.

void on_small_stack(const std::function<void()>& work, size_t stack_bytes = 512 * 1024) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// `if 1=1:` nested `depth` deep, the node at nesting n on line n + 1, around `x = 1`.
NodeList nested_ifs(int depth) {
    NodePtr innermost = make_node(NodeKind::ASSIGN, depth + 2);
    innermost->name = "x";
    innermost->value = Value{std::string("1")};
    NodePtr inner = innermost;
    for (int n = depth; n >= 1; --n) {
        NodePtr node = make_node(NodeKind::IF, n + 1);
        node->condition = "1=1";
        node->body.push_back(std::move(inner));
        inner = std::move(node);
    }
    return {inner};
}

// Takes a chain apart from the top, so its destructors do not recurse either.
void free_chain(NodeList list) {
    while (!list.empty()) {
        NodeList next = std::move(list.front()->body);
        list = std::move(next);
    }
}

TEST(Depth, TwentyThousandNestedIfsEndWithTheDepthErrorOnASmallStack) {
    NodeList tree = nested_ifs(20000);
    std::optional<Diag> err;
    on_small_stack([&] {
        Env env;
        OutputList out;
        StageList stage;
        err = run_handler(tree, env, out, stage);
    });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, TOO_DEEP);
    // Ended inside the nest, on the line of the statement that went one level too deep
    // (where exactly depends on how much stack each level takes in this build).
    EXPECT_GT(err->line, 2);
    EXPECT_LE(err->line, 3002);
    free_chain(std::move(tree));
}

TEST(Depth, NestingStopsAtThreeThousandLevelsOnAnOrdinaryStack) {
    NodeList tree = nested_ifs(20000);
    std::optional<Diag> err;
    on_small_stack(
        [&] {
            Env env;
            OutputList out;
            StageList stage;
            err = run_handler(tree, env, out, stage);
        },
        64 << 20);
    EXPECT_EQ(err, (Diag{3002, TOO_DEEP}));  // the if at nesting 3001
    free_chain(std::move(tree));
}

std::string joined(int terms, const std::string& term, const std::string& separator) {
    std::string out = term;
    for (int i = 1; i < terms; ++i) {
        out += separator + term;
    }
    return out;
}

TEST(Depth, FiveThousandTermConditionsRunOnASmallStack) {
    std::string ors = "a = 1";
    for (int i = 2; i <= 5000; ++i) {
        ors += " or a = " + std::to_string(i);
    }
    const std::string source = program("import vok-if\na = 5000\nif " + ors + ":\n    print(\"or\")\nif " +
                                       joined(5000, "a = 5000", " and ") + ":\n    print(\"and\")\nif " +
                                       joined(5000, "a = 1", " OR ") + ":\n    print(\"never\")");
    std::optional<RunResult> r;
    on_small_stack([&] { r = run_vok(source); });
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->errors.empty()) << r->errors[0].message;
    EXPECT_EQ(texts(r->output), (std::vector<std::string>{"or", "and"}));
}

TEST(Depth, ComparisonsInsideComparisonsStopAtTwoHundredLevels) {
    // a = a = ... = a: each `=` cuts off the rest as its right side, so with 202 operands
    // the comparison of the last two stands 201 levels deep.
    const std::string deep = program("a = 1\nif " + joined(202, "a", " = ") + ":\n    print(\"deep\")");
    RunResult r = run_vok(deep);
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(r.errors, (std::vector<Diag>{{3, "Signal unknown. 未知信号（这是啥？）。 运行时错误: "
                                                 "条件里的比较一层套一层，超过了 200 层，没法求值（请把条件拆成几句来写）"}}));
    // With 201 they are 200 deep: 1 equals the truth of the rest, which is true.
    RunResult fits = run_vok(program("a = 1\nif " + joined(201, "a", " = ") + ":\n    print(\"fits\")"));
    EXPECT_TRUE(fits.errors.empty());
    EXPECT_EQ(texts(fits.output), std::vector<std::string>{"fits"});
}

// ---------------------------------------------------------------------------------------
// Lists shared many times over: `a = [a, a]` forty times writes 2^40 ones in brackets.

// The run of `body` at a 64 MiB limit, on a thread of its own; nothing when it has not ended
// within a minute (it takes milliseconds), and the thread is then left to itself.
std::optional<RunResult> run_within_a_minute(const std::string& body) {
    auto done = std::make_shared<std::promise<RunResult>>();
    std::future<RunResult> result = done->get_future();
    std::thread([done, source = program(body)] {
        HostCallbacks host;
        host.memory_limit = std::size_t{64} << 20;
        done->set_value(run_vok(source, host));
    }).detach();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

TEST(SharedLists, TakeTheWorkOfTheirDistinctLists) {
    const std::string doubled = "a = [1]\nb = [1]\nc = [2]\nfor(40):\n    a = [a, a]\n    b = [b, b]\n    c = [c, c]\n";
    const std::vector<MemoryCase> cases = {
        {"equal", "if a = b:\n    print(\"same\")", {"same"}, {}},
        // The last one of 2^41 differs.
        {"unequal", "a = [a, a]\nb = [b, c]\nif a != b:\n    print(\"differ\")", {"differ"}, {}},
        {"joined", "s = \"x\" and a\nprint(\"never\")", {}, {{9, OVER_64_MIB}}},
        {"printed", "print(str a)", {}, {{9, OVER_64_MIB}}},
        // Every list holds the first one, which holds the last: nothing can be measured
        // once for all, and the walk ends at the limit.
        {"ring", "first = []\nz = first\nfor(30):\n    z = [z, z]\n/str/first/and/z\ns = \"x\" and z", {}, {{14, OVER_64_MIB}}},
    };
    for (const MemoryCase& c : cases) {
        const std::optional<RunResult> r = run_within_a_minute(doubled + c.body);
        ASSERT_TRUE(r) << c.name << " did not end";
        EXPECT_EQ(texts(r->output), c.output) << c.name;
        EXPECT_EQ(r->errors, c.errors) << c.name;
    }
}

TEST(ListCycles, AWatchEmptiesTheCyclesNothingElseHolds) {
    std::weak_ptr<List> dropped;
    std::weak_ptr<List> dropped_at_end;
    {
        ValueWatch watch(nullptr, 1u << 30);
        ListPtr self = make_list({Int{1}});
        self->items.push_back(self);
        note_list_holder(self);
        dropped = self;
        ListPtr kept = make_list();
        ListPtr inner = make_list({kept});
        kept->items.push_back(inner);
        note_list_holder(kept);
        inner.reset();
        self.reset();
        watch.gather_cycles();
        EXPECT_TRUE(dropped.expired());
        EXPECT_EQ(list_to_text(*kept), "[[[...]]]");
        // Still noted: dropped later, it goes when the watch ends.
        dropped_at_end = kept;
    }
    EXPECT_TRUE(dropped_at_end.expired());
}

// ---------------------------------------------------------------------------------------
// Lists that hold themselves.

TEST(ListCycles, ListsHoldingThemselvesGoWithTheirEnvironment) {
    RunResult r = run_vok(program("a = []\n/str/a/and/a\nb = []\nc = [b]\n/str/b/and/c\n"
                                  "inner = []\n/str/inner/and/inner\nouter = [inner]\nkept = [5]"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    const std::weak_ptr<List> a = std::get<ListPtr>(*r.env->find("a"));
    const std::weak_ptr<List> b = std::get<ListPtr>(*r.env->find("b"));
    const std::weak_ptr<List> c = std::get<ListPtr>(*r.env->find("c"));
    // Held from outside the environment: it stays whole, and so does all it holds.
    const ListPtr outer = std::get<ListPtr>(*r.env->find("outer"));
    const ListPtr kept = std::get<ListPtr>(*r.env->find("kept"));
    r.env.reset();
    EXPECT_TRUE(a.expired());
    EXPECT_TRUE(b.expired());
    EXPECT_TRUE(c.expired());
    EXPECT_EQ(list_to_text(*outer), "[[[...]]]");
    EXPECT_EQ(list_to_text(*kept), "[5]");
    std::get<ListPtr>(outer->items[0])->items.clear();  // the test's own cycle
}

}  // namespace
}  // namespace vok
