// The host's look before each statement: the lines it sees in loops, calls, # groups and
// click bodies, the variables it learns changed, and a look that pauses and then stops.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "helpers.h"
#include "var_changes.h"

namespace vok::test {
namespace {

struct LinesCase {
    const char* body;  // after /being/, which is line 1
    std::vector<int> lines;
};

std::vector<int> lines_of_run(const std::string& body) {
    std::vector<int> seen;
    HostCallbacks host;
    host.step = [&](int line, const Env&) { seen.push_back(line); };
    RunResult r = run_vok(program(body), host);
    EXPECT_TRUE(r.errors.empty()) << body;
    return seen;
}

TEST(StepLook, SeesEveryStatementWithItsLine) {
    const LinesCase cases[] = {
        // the loop statement once, then its body at each round
        {"for(3):\n    a = 1\nprint(\"end\")", {2, 3, 3, 3, 4}},
        {"i = 0\nfor i = 2:\n    i = i + 1", {2, 3, 4, 4}},
        {"if 1=2:\n    print(\"no\")\nelse:\n    print(\"yes\")", {2, 5}},
        // the definition runs where it stands; the call, then each body statement, which
        // carries the line of its definition as its errors do
        {"/def/(hi)\n    print(\"a\")\n    print(\"b\")\ndef hi\ndef hi", {2, 5, 2, 2, 6, 2, 2}},
        {"/def/(add)/v/a/v/b#c = a+b#print(c)\ndef add /a=2/b=3", {2, 3, 2, 2}},
        // a # group is a statement, and so is each of its parts, all on one line
        {"a = 1#b = 2#print(a)", {2, 2, 2, 2}},
        {"k = 0\nfor(2):\n    k = k + 1#print(k)", {2, 3, 4, 4, 4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines_of_run(c.body), c.lines) << c.body;
    }
}

TEST(StepLook, SeesAClickBodyWithItsLines) {
    RunResult r = run_vok(program("n = 0\n/bot/b/txt/\"B\"\n    n = n + 1\n    print(n)"));
    ASSERT_TRUE(r.errors.empty());
    std::vector<int> seen;
    r.env->host.step = [&](int line, const Env&) { seen.push_back(line); };
    OutputList output;
    StageList objects;
    ASSERT_FALSE(run_handler(r.stage->at(0)->body, *r.env, output, objects, r.stage.get()));
    EXPECT_EQ(seen, (std::vector<int>{4, 5}));
    EXPECT_EQ(texts(output), (std::vector<std::string>{"1"}));
}

TEST(StepLook, AnErrorStopsTheLooksAtItsStatement) {
    std::vector<int> seen;
    HostCallbacks host;
    host.step = [&](int line, const Env&) { seen.push_back(line); };
    RunResult r = run_vok(program("a = 1\nprint(b)\nprint(a)"), host);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 3);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
}

// What a watcher reports at each look, as "name=text" and "-name" for one that went.
std::vector<std::string> flat(const VarChanges& changes) {
    std::vector<std::string> out;
    for (const auto& change : changes.set) {
        out.push_back(change.name + "=" + change.text);
    }
    for (const auto& name : changes.gone) {
        out.push_back("-" + name);
    }
    return out;
}

struct ChangesCase {
    const char* body;
    std::vector<std::vector<std::string>> looks;  // at the statements after the first, then at the end
};

std::vector<std::vector<std::string>> changes_of_run(const std::string& body) {
    std::vector<std::vector<std::string>> looks;
    VarWatcher watcher;
    bool primed = false;
    HostCallbacks host;
    host.step = [&](int, const Env& env) {
        if (!primed) {
            watcher.prime(env);
            primed = true;
            return;
        }
        looks.push_back(flat(watcher.changes(env)));
    };
    RunResult r = run_vok(program(body), host);
    looks.push_back(flat(watcher.changes(*r.env)));
    return looks;
}

TEST(VarWatcher, ReportsWhatEachStatementChanged) {
    const ChangesCase cases[] = {
        {"a = 1\nb = \"hi\"\na = 1\na = 1.0", {{"a=1"}, {"b=hi"}, {}, {"a=1.0"}}},
        // names sorted within one look; a statement that changes nothing reports nothing
        {"z = 1#m = 2\nprint(z)", {{}, {"z=1"}, {"m=2"}, {}}},
        // a list changed in place shows through its text form, and again through every holder
        {"L = [1, 2]\nM = L\n/str/L/and/3", {{"L=[1, 2]"}, {"M=[1, 2]"}, {"L=[1, 2, 3]", "M=[1, 2, 3]"}}},
        // a call's parameter exists while the call lasts, then goes
        {"/def/(f)/v/n\n    k = n\ndef f /n=5", {{}, {"n=5"}, {"k=5", "-n"}}},
        // the system's own entries (the function table, the stage list) are never variables
        {"/bot/b/txt/\"B\"\n_x = 1", {{}, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changes_of_run(c.body), c.looks) << c.body;
    }
}

TEST(VarWatcher, AListBringsItsFirstItemsAndItsCount) {
    RunResult r = run_vok(program("L = []\nfor(250):\n    /str/L/and/x\nM = [1, \"a\"]"));
    ASSERT_TRUE(r.errors.empty());
    VarWatcher watcher;
    VarChanges changes = watcher.changes(*r.env);
    ASSERT_EQ(changes.set.size(), 3u);  // L, M, ver
    const VarChange& list = changes.set[0];
    EXPECT_EQ(list.name, "L");
    EXPECT_TRUE(list.is_list);
    EXPECT_EQ(list.item_count, 250u);
    ASSERT_EQ(list.items.size(), 200u);
    EXPECT_EQ(list.items[199], "x");
    EXPECT_EQ(changes.set[1].items, (std::vector<std::string>{"1", "a"}));
    EXPECT_EQ(changes.set[1].text, "[1, 'a']");
    EXPECT_FALSE(changes.set[2].is_list);
    EXPECT_TRUE(watcher.changes(*r.env).empty());
}

// A host's pause: the look blocks until the host lets it go or asks it to stop.
TEST(StepLook, APausedRunEndsAsAStopWhenTheHostStopsIt) {
    auto interrupt = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> paused_at{0};
    std::atomic<int> looks{0};
    HostCallbacks host;
    host.interrupt = interrupt;
    host.step = [&](int line, const Env&) {
        ++looks;
        if (line != 4) {
            return;
        }
        paused_at = line;
        while (!interrupt->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    RunResult r;
    std::thread run([&] { r = run_vok(program("print(\"a\")\nprint(\"b\")\nprint(\"c\")\nprint(\"d\")"), host); });
    // Generous: the run reaches line 4 within microseconds; the bound only guards a hang.
    for (int i = 0; i < 10000 && paused_at == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(paused_at.load(), 4);
    interrupt->store(true);
    run.join();
    EXPECT_EQ(texts(r.output), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, "用户中断 (Ctrl+C)"}}));
    EXPECT_EQ(looks.load(), 3);
}

}  // namespace
}  // namespace vok::test
