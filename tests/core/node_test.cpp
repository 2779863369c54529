// The node record: the common statements carry no out-of-line record, the function table
// holds the very definition node, and a tree nested a million deep through any of its
// lists goes without exhausting the stack.

#include <gtest/gtest.h>

#include "helpers.h"

namespace vok {
namespace {

using test::program;
using test::texts;

TEST(NodeRecord, OnlyStatementsWithRarerFieldsCarryTheRecord) {
    struct Case {
        const char* line;
        bool has_more;
    };
    const Case cases[] = {
        {"print(a and b)", false},       {"a = b + 1", false},   {"print(\"x\")", false},
        {"if a = 1:\n    print(a)", false}, {"print(\"x\") c=31", false}, {"for(3):\n    print(a)", false},
        {"/str/a/b/", false},             {"/str/a/0", true},
    };
    for (const auto& c : cases) {
        ParseResult r = parse(program(c.line));
        ASSERT_TRUE(r.ok()) << c.line;
        ASSERT_EQ(r.tree.size(), 1u) << c.line;
        EXPECT_EQ(r.tree[0]->has_more(), c.has_more) << c.line;
    }
    ParseResult coloured = parse(program("print(\"x\") c=31"));
    EXPECT_EQ(coloured.tree[0]->color(), Int{31});
    EXPECT_FALSE(coloured.tree[0]->count().has_value());
}

// A count or colour past 32 bits goes to the out-of-line record and reads back whole.
TEST(NodeRecord, WideCountAndColourKeepTheirValue) {
    ParseResult loop = parse(program("for(5000000000):\n    print(a)"));
    ASSERT_TRUE(loop.ok());
    EXPECT_TRUE(loop.tree[0]->has_more());
    EXPECT_EQ(loop.tree[0]->count(), Int{5000000000});

    Node node;
    node.set_count(7);
    node.set_color(-5000000000);
    EXPECT_EQ(node.count(), Int{7});
    EXPECT_EQ(node.color(), Int{-5000000000});
    node.set_count(std::nullopt);
    node.set_color(31);
    EXPECT_FALSE(node.count().has_value());
    EXPECT_EQ(node.color(), Int{31});
}

TEST(NodeRecord, JoinedPartsNameTheirVariablesByNumber) {
    ParseResult r = parse(program("print(\"n=\" and count)"));
    ASSERT_TRUE(r.ok());
    const auto& parts = *r.tree[0]->concat;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].text, "n=");
    EXPECT_TRUE(parts[1].is_ref);
    EXPECT_FALSE(parts[1].text.has_value());
    EXPECT_EQ(parts[1].name(), "count");
    EXPECT_EQ(texts(run_vok(program("count = 4\nprint(\"n=\" and count)")).output), std::vector<std::string>{"n=4"});
    EXPECT_EQ(run_vok(program("print(\"n=\" and nothing)")).errors.at(0).line, 2);
}

TEST(NodeRecord, FunctionTableHoldsTheDefinitionNodeItself) {
    ParseResult r = parse(program("/def/(hi)/v/a#print(a)"));
    ASSERT_TRUE(r.ok());
    Env env;
    OutputList output;
    StageList objects;
    EXPECT_FALSE(run_handler(r.tree, env, output, objects).has_value());
    ASSERT_TRUE(env.funcs);
    EXPECT_EQ(env.funcs->at("hi").get(), r.tree[0].get());

    // A copy of the definition, changed, puts its own fields in the table, not the original's.
    NodeList copied{std::make_shared<Node>(*r.tree[0])};
    copied[0]->edit_more().params = std::vector<std::string>{"b"};
    Env other;
    EXPECT_FALSE(run_handler(copied, other, output, objects).has_value());
    const NodePtr& held = other.funcs->at("hi");
    EXPECT_NE(held.get(), r.tree[0].get());
    EXPECT_EQ(*held->more().params, std::vector<std::string>{"b"});
    EXPECT_EQ(held->body.size(), 1u);
}

TEST(NodeRecord, TreeNestedAMillionDeepThroughElseAndTouchListsGoes) {
    for (const bool through_touch : {false, true}) {
        NodePtr root = make_node(NodeKind::IF);
        Node* tip = root.get();
        for (int i = 0; i < 1'000'000; ++i) {
            NodePtr next = make_node(NodeKind::IF);
            NodeMore& more = tip->edit_more();
            (through_touch ? more.touch : more.else_body).push_back(next);
            tip = next.get();
        }
        root.reset();  // would overflow the stack if freed by recursion
        SUCCEED();
    }
}

}  // namespace
}  // namespace vok
