// Deeply nested programs on a small thread stack: parsing walks the nesting with stacks of
// its own and frees the tree without recursing, so 20,000 nested blocks give their tree on
// a thread with 512 KiB of stack, as an editor's worker thread has. Blocks nested by
// indentation cost the square of their depth in text, so those go 5,000 deep; a function
// body nests its heads without indentation and goes the full 20,000.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "helpers.h"

namespace vok {
namespace {

constexpr int DEPTH = 20000;
constexpr int INDENTED_DEPTH = 5000;

// Runs `work` on a thread of its own with a 512 KiB stack and waits for it.
void on_small_stack(const std::function<void()>& work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// `depth` nested if heads, each one level deeper, then `innermost` at the deepest level.
std::string nested_ifs(int depth, const std::string& innermost) {
    std::string text = "/being/\n";
    for (int i = 0; i < depth; ++i) {
        text += std::string(static_cast<size_t>(i), ' ') + "if 1=1:\n";
    }
    return text + std::string(static_cast<size_t>(depth), ' ') + innermost + "\n";
}

// How many nested bodies the first statement of `tree` opens, following first children.
int nesting_of(const NodeList& tree) {
    int depth = 0;
    for (const NodeList* list = &tree; !list->empty(); list = &list->front()->body) {
        ++depth;
    }
    return depth;
}

struct Outcome {
    size_t statements = 0;
    int nesting = 0;
    std::vector<Diag> errors;
};

// Parses on a small stack and frees the tree on that thread as well.
Outcome parse_on_small_stack(const std::string& source) {
    Outcome got;
    on_small_stack([&] {
        ParseResult r = parse(source);
        got = {r.tree.size(), nesting_of(r.tree), r.errors};
    });
    return got;
}

TEST(ParseDepth, NestedBlocksGiveTheirTree) {
    const Outcome got = parse_on_small_stack(nested_ifs(INDENTED_DEPTH, "print(\"deep\")"));
    EXPECT_EQ(got.errors, std::vector<Diag>{});
    EXPECT_EQ(got.statements, 1u);
    EXPECT_EQ(got.nesting, INDENTED_DEPTH + 1);  // the heads and the print inside the last
}

TEST(ParseDepth, TwentyThousandBlocksNestedInAFunctionBodyGiveTheirTree) {
    std::string source = "/being/\n/def/(f)";
    for (int i = 0; i < DEPTH; ++i) {
        source += "#if 1=1:";
    }
    const Outcome got = parse_on_small_stack(source + "#print(\"deep\")\n");
    EXPECT_EQ(got.errors, std::vector<Diag>{});
    EXPECT_EQ(got.statements, 1u);
    EXPECT_EQ(got.nesting, DEPTH + 2);  // the definition, its 20,000 heads and the print
}

// The whole-program walks reach the deepest statement: a touch binding finds a declaration
// 5,000 levels down, and the hide after the blocks counts it as declared.
TEST(ParseDepth, TouchBindingAndOrderCheckReachTheDeepestDeclaration) {
    const std::string source =
        nested_ifs(INDENTED_DEPTH, "/bot/b/txt/\"b\"/x=0/y=0") + "/e/b/e/#print(\"hit\")\n/h/b/h/\n/L/c/L/\n/p/c/txt/\"c\"/x=0/y=0\n";
    std::vector<Diag> errors;
    on_small_stack([&] { errors = parse(source).errors; });
    const int show_line = INDENTED_DEPTH + 5;
    const std::vector<Diag> expected = {
        {show_line, "Ghost not found. 找不到幽灵（想显示个不存在的）。 不能提前显示 'c'（按钮 c 在第 " +
                        std::to_string(show_line + 1) + " 行才声明，请把 /L/c/L/ 写到它后面）"},
    };
    EXPECT_EQ(errors, expected);
}

}  // namespace
}  // namespace vok
