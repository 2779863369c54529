// The run entry points: results of whole runs, event bodies, the mobile host's operations,
// host callbacks and failures that must never escape.

#include <gtest/gtest.h>

#include <thread>

#include "helpers.h"

namespace vok {
namespace {

using test::program;
using test::texts;

TEST(RunVok, ProgramThatDoesNotParseRunsNothingAndHasAnEmptyEnvironment) {
    RunResult r = run_vok("print(\"x\")");
    EXPECT_TRUE(r.output.empty());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 1);
    EXPECT_TRUE(r.env->vars.empty());
    EXPECT_TRUE(r.stage->empty());
}

// The environment holds ver as 1.2, and its buttons share the very object returned as the run's
// stage.
TEST(RunVok, EmptyProgramLeavesVerAndTheObjectListInItsEnvironment) {
    RunResult r = run_vok("/being/\n");
    EXPECT_TRUE(r.errors.empty());
    ASSERT_NE(r.env->find("ver"), nullptr);
    EXPECT_EQ(to_text(*r.env->find("ver")), "1.2");
    EXPECT_EQ(r.env->buttons, r.stage);
}

// An extra ver entry replaces the built-in one, while a __buttons__ entry is ignored, so buttons
// still point at the run's stage.
TEST(RunVok, HostEntriesMayReplaceVerButNotTheObjectList) {
    RunResult r = run_vok(program("print(ver)"), {}, {{"ver", std::string("9.9")}, {"__buttons__", Int{3}}});
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"9.9"});
    EXPECT_EQ(r.env->buttons, r.stage);
}

TEST(RunVok, AnErrorKeepsWhatWasPrintedBeforeIt) {
    RunResult r = run_vok(program("print(\"one\")\nprint(\"two\")\nprint(gone)\nprint(\"never\")"));
    EXPECT_EQ(texts(r.output), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 4);
}

// The callback receives the text and the colour, nullopt where the line has no c=.
TEST(HostCallbacks, PrintCallbackSeesEachRecordRightAfterItIsKept) {
    HostCallbacks host;
    std::vector<std::pair<std::string, std::optional<int>>> seen;
    host.print = [&seen](const std::string& text, std::optional<int> color) { seen.emplace_back(text, color); };
    RunResult r = run_vok(program("print(\"a\")\nprint(\"b\") c=31"), host);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, std::optional<int>>{"a", std::nullopt}));
    EXPECT_EQ(seen[1], (std::pair<std::string, std::optional<int>>{"b", 31}));
}

// With keep_output false, the callback sees every line, including each loop pass, while the result
// holds no records; the error is still reported.
TEST(HostCallbacks, AHostThatKeepsNoRecordsSeesEveryLineAndGetsAnEmptyList) {
    HostCallbacks host;
    std::vector<std::string> seen;
    host.print = [&seen](const std::string& text, std::optional<int>) { seen.push_back(text); };
    host.keep_output = false;
    RunResult r = run_vok(program("print(\"a\")\nfor(2):\n    print(\"b\") c=31\nprint(gone)"), host);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(r.errors.size(), 1u);
    // Without a print callback the records are kept all the same: they are the only trace.
    HostCallbacks silent;
    silent.keep_output = false;
    EXPECT_EQ(texts(run_vok(program("print(\"a\")"), silent).output), std::vector<std::string>{"a"});
}

// The exception thrown by the callback is swallowed, the run goes on, and both records are kept.
TEST(HostCallbacks, AFailingPrintCallbackIsIgnored) {
    HostCallbacks host;
    host.print = [](const std::string&, std::optional<int>) { throw std::runtime_error("window gone"); };
    RunResult r = run_vok(program("print(\"a\")\nprint(\"b\")"), host);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(texts(r.output), (std::vector<std::string>{"a", "b"}));
}

// The callback sets the shared flag during the first print, so the run stops before the second. It
// reports line -1 with the interrupt message.
TEST(HostCallbacks, AnInterruptEndsTheRunAsAUserInterrupt) {
    HostCallbacks host;
    host.interrupt = std::make_shared<std::atomic<bool>>(false);
    host.print = [flag = host.interrupt](const std::string&, std::optional<int>) { flag->store(true); };
    RunResult r = run_vok(program("print(\"a\")\nprint(\"b\")"), host);
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"a"});
    EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, "用户中断 (Ctrl+C)"}}));
}

// Event bodies are built by hand here: stage declarations make them in real programs.
StageList stage_with_bodies() {
    auto with_body = std::make_shared<StageObject>();
    with_body->name = "ball";
    auto print_node = make_node(NodeKind::PRINT, 7);
    print_node->text = "clicked";
    with_body->body = {print_node};
    auto fail_node = make_node(NodeKind::PRINT, 9);
    fail_node->ref = "missing";
    with_body->touch = {fail_node};
    auto bare = std::make_shared<StageObject>();
    bare->name = "wall";
    return {with_body, bare};
}

// _collect_stage_events fills the table that run_button_event reads. An unknown object or event
// gives no output and no error, and get_touch_names lists only objects with a touch body. A later
// run_vok empties the table, so clicking ball then does nothing even with the same stage passed
// in.
TEST(StageEvents, MobileHostRunsBodiesFromTheLatestRun) {
    StageList stage = stage_with_bodies();
    _collect_stage_events(stage);
    Env env;
    ButtonEventResult click = run_button_event("ball", "click", stage, env);
    EXPECT_EQ(texts(click.output), std::vector<std::string>{"clicked"});
    EXPECT_FALSE(click.error.has_value());

    ButtonEventResult touch = run_button_event("ball", "touch", stage, env);
    ASSERT_TRUE(touch.error.has_value());
    EXPECT_EQ(touch.error->line, 9);

    ButtonEventResult none = run_button_event("wall", "click", stage, env);
    EXPECT_TRUE(none.output.empty());
    EXPECT_FALSE(none.error.has_value());
    EXPECT_TRUE(run_button_event("nobody", "click", stage, env).output.empty());

    EXPECT_EQ(get_touch_names(stage), std::vector<std::string>{"ball"});

    run_vok("/being/\n");  // a new run empties the table
    EXPECT_TRUE(run_button_event("ball", "click", stage, env).output.empty());
}

// run_handler returns the failing node's line and message, or nothing on success, and appends to
// out.
TEST(RunHandler, ReturnsTheFailingStatementsLine) {
    StageList stage = stage_with_bodies();
    Env env;
    OutputList out;
    auto err = run_handler(stage[0]->touch, env, out, stage);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(*err, (Diag{9, "Entity missing. 实体缺失（找不到这东西）。 变量 'missing' 未定义"}));
    EXPECT_FALSE(run_handler(stage[0]->body, env, out, stage).has_value());
    EXPECT_EQ(texts(out), std::vector<std::string>{"clicked"});
}

// Nesting that would exhaust the stack ends as a run-time error on any thread.
TEST(RunDepth, DeepNestingEndsAsARuntimeErrorNotACrash) {
    NodeList body;
    NodePtr outer = make_node(NodeKind::MULTI, 2);
    Node* cur = outer.get();
    for (int i = 0; i < 200000; ++i) {
        auto inner = make_node(NodeKind::MULTI, 3);
        cur->body.push_back(inner);
        cur = inner.get();
    }
    body.push_back(outer);
    std::optional<Diag> err;
    std::thread worker([&] {
        Env env;
        OutputList out;
        StageList stage;
        err = run_handler(body, env, out, stage);
    });
    worker.join();
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->line, 3);  // an inner statement passes the bound, not the outermost one
    EXPECT_TRUE(err->message.starts_with("Signal unknown. 未知信号（这是啥？）。 运行时错误: ")) << err->message;
    // Free the chain without recursing through 200000 destructors.
    while (!outer->body.empty()) {
        NodePtr next = outer->body.front();
        outer->body.clear();
        outer = next;
    }
}

}  // namespace
}  // namespace vok
