// What a user library is handed lives only for its call: views kept past it, or used by
// the library's own threads, stop working. Colours and nested lists are checked where they
// cross from Python into the run.

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"
#include "user_library_fixture.h"

namespace vok {
namespace {

namespace fs = std::filesystem;
using test::program;
using test::texts;
using test::UserLib;

// The text a Python exception carries when a view is used after its call; it is compared both as a
// value stored in the run and wrapped by runtime_error_message as a diagnostic.
const std::string CLOSED = "RuntimeError: this view of the run's data was only valid during the call it was passed to";

// A library whose statement `<word>` runs the Python line given for that word.
std::string statements(const std::vector<std::pair<std::string, std::string>>& bodies) {
    // parse_line turns any all-letter line into a node whose type is the word upper-cased, with a
    // nested list attached, and returns None for other text; execute then tests node.type for each
    // word.
    std::string code =
        "KEPT = {}\n"
        "def parse_line(text, line, sm):\n"
        "    return ({'type': text.upper(), 'nested': [1, [2]]} if text.isalpha() else None), None\n"
        "def execute(node, env, registry, moves, output):\n";
    // Callers pass the word upper-cased, e.g. "MAKE", to match the node type made from the
    // program's `make`; each body sits on one line indented eight spaces, so it must be a single
    // Python line, with semicolons if needed.
    for (const auto& [word, body] : bodies) {
        code += "    if node.type == '" + word + "':\n        " + body + "\n";
    }
    return code;
}

// The case: a thread of the library keeps the object list and changes it over and
// over while the program hides and shows one of its objects.
TEST_F(UserLib, ALibraryThreadKeepingTheObjectListIsStoppedWhenItsCallEnds) {
    const std::string name = fresh("churner");
    // `keep` starts a thread that appends and deletes on env['__buttons__'] 100000 times; `report`
    // joins it and copies into env the text that says how its loop ended.
    write_lib(name,
              "import threading\n"
              "STATE = {}\n"
              "def parse_line(text, line, sm):\n"
              "    return ({'type': text.upper()} if text in ('keep', 'report') else None), None\n"
              "def churn(stage):\n"
              "    try:\n"
              "        for _ in range(100000):\n"
              "            stage.append(stage[0])\n"
              "            del stage[-1]\n"
              "        STATE['end'] = 'never stopped'\n"
              "    except Exception as e:\n"
              "        STATE['end'] = type(e).__name__ + ': ' + str(e)\n"
              "def execute(node, env, registry, moves, output):\n"
              "    if node.type == 'KEEP':\n"
              "        STATE['thread'] = threading.Thread(target=churn, args=(env['__buttons__'],))\n"
              "        STATE['thread'].start()\n"
              "    else:\n"
              "        STATE['thread'].join()\n"
              "        env['thread_end'] = STATE['end']\n");
    // Two buttons, then 2000 passes that hide and show q0 while the thread churns; n confirms
    // every pass ran, and the last hide leaves q0 hidden.
    RunResult r = run_vok(program("/bot/q0/txt/\"q0\"\n/bot/q1/txt/\"q1\"\nimport " + name + "\nkeep\n"
                                  "n = 0\n"
                                  "for(2000):\n"
                                  "    /h/q0/h/\n"
                                  "    /L/q0/L/\n"
                                  "    n = n + 1\n"
                                  "/h/q0/h/\n"
                                  "report\n"
                                  "print(\"done\")"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"done"});
    EXPECT_EQ(to_text(*r.env->find("n")), "2000");
    // Equal to CLOSED, not "never stopped": the thread's loop was cut off by the closed view
    // before its 100000 rounds.
    EXPECT_EQ(to_text(*r.env->find("thread_end")), CLOSED);
    // While its call lasted the thread was free to change the list, so the call may have
    // ended between an append and its delete; after that, nothing.
    ASSERT_GE(r.stage->size(), 2u);
    ASSERT_LE(r.stage->size(), 3u);
    EXPECT_EQ(r.stage->at(0)->name, "q0");
    EXPECT_TRUE(r.stage->at(0)->hidden);
    EXPECT_EQ(r.stage->at(1)->name, "q1");
    EXPECT_FALSE(r.stage->at(1)->hidden);
    if (r.stage->size() == 3) {
        // The extra entry is the same object as the first, since the thread appended stage[0]; the
        // pointers are compared, not the names.
        EXPECT_EQ(r.stage->at(2), r.stage->at(0));
    }
}

// Whatever a library keeps from one call refuses every use in the next; so does a kept
// view handed back as a value.
TEST_F(UserLib, EveryViewKeptPastItsCallIsClosed) {
    // `keep` is the Python expression stored in KEPT on the keep line; `use` is the statement run
    // on the later use line with K bound to that stored value.
    struct Case {
        const char* keep;
        const char* use;
    };
    const Case cases[] = {
        {"env", "K['n'] = 1"},
        {"env", "K['n']"},
        {"registry", "len(K)"},
        {"env['__buttons__']", "K.append({'name': 'late'})"},
        {"registry[0]", "K['x'] = 5"},
        {"registry[0]", "K['name']"},
        {"registry[0]", "registry.append(K)"},
        {"env['l']", "K.append(1)"},
        {"env['l']", "repr(K)"},
        {"env['l'][1]", "K[0]"},
        {"env['l']", "env['m'] = K"},
        {"env['l']", "env['m'] = [0, [K]]"},
        {"moves", "K.append({'name': 'q', 'x': 1, 'y': 1})"},
        {"output", "K.append('late')"},
        {"output", "list(K)"},
        {"env['_print_cb']", "K('late')"},
        {"node.nested", "len(K)"},
        {"node.nested[1]", "env['m'] = K"},
    };
    // Any live print would land here; none may, because `use` fails before print("never") runs.
    HostCallbacks host;
    std::vector<std::string> printed;
    host.print = [&printed](const std::string& text, std::optional<int>) { printed.push_back(text); };
    for (const Case& c : cases) {
        const std::string name = fresh("keeper");
        write_lib(name, statements({{"MAKE", "env['l'] = [1, [2]]"},
                                    {"KEEP", std::string("KEPT['k'] = ") + c.keep},
                                    {"USE", std::string("K = KEPT['k']; ") + c.use}}));
        // make sets env['l'] to [1, [2]], keep stores the view, and use tries it in a later call;
        // the single button q gives registry[0].
        RunResult r = run_vok(program("/bot/q/txt/\"q\"\nimport " + name + "\nmake\nkeep\nuse\nprint(\"never\")"), host);
        // A failure raised inside a library call is reported at line -1, through
        // runtime_error_message.
        EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, runtime_error_message(CLOSED)}})) << c.keep << " / " << c.use;
        EXPECT_TRUE(r.output.empty()) << c.use;
        ASSERT_EQ(r.stage->size(), 1u) << c.use;
        // The refused use left no trace: x of q stays 0, no button was added, l keeps its value
        // and m was never set.
        EXPECT_EQ(r.stage->at(0)->x, 0.0) << c.use;
        EXPECT_EQ(to_text(*r.env->find("l")), "[1, [2]]") << c.use;
        EXPECT_EQ(r.env->find("m"), nullptr) << c.use;
    }
    EXPECT_TRUE(printed.empty());
}

// A kept view offered back by a later line parser is no value: the parser is passed over,
// and the line goes on to the core's own forms, which do not know it either.
TEST_F(UserLib, AViewKeptPastItsCallIsNoValueForALaterParse) {
    // Execute stores env['l'] in KEPT; parse_line later offers that kept list inside a REUSE node,
    // and answers other texts with None and the message 'nothing kept'.
    const std::string name = fresh("parsekeeper");
    write_lib(name,
              "KEPT = []\n"
              "def parse_line(text, line, sm):\n"
              "    if text == 'keep':\n"
              "        return {'type': 'KEEP'}, None\n"
              "    if text == 'reuse' and KEPT:\n"
              "        return {'type': 'REUSE', 'kept': KEPT[0]}, None\n"
              "    return None, 'nothing kept'\n"
              "def execute(node, env, registry, moves, output):\n"
              "    env['l'] = [1]\n"
              "    KEPT.append(env['l'])\n");
    // The first run's keep line fills KEPT, so the separate parse of `reuse` below has a kept view
    // to offer.
    ASSERT_TRUE(run_vok(program("import " + name + "\nkeep")).errors.empty());
    EXPECT_EQ(parse(program("import " + name + "\nreuse")).errors,
              (std::vector<Diag>{{3, compose(ERR_SIGNAL, "reuse")}}));
}

// While the call waits on its host (an input dialog lets the window move the stage), the
// views rest: the library's other thread is refused then, and the call goes on after.
TEST_F(UserLib, ViewsRestWhileTheirCallWaitsOnTheHost) {
    // Execute starts poke, waits until it runs, then asks the host for input; poke reads env['n']
    // every millisecond until refused, records the message and creates the file `refused` that the
    // host callback waits for.
    const std::string name = fresh("waiter");
    write_lib(name,
              "import os, threading, time\n"
              "def parse_line(text, line, sm):\n"
              "    return ({'type': 'ASK'} if text == 'ask' else None), None\n"
              "def poke(env, seen, go):\n"
              "    go.set()\n"
              "    deadline = time.monotonic() + 30\n"
              "    while time.monotonic() < deadline:\n"
              "        try:\n"
              "            env['n']\n"
              "        except RuntimeError as e:\n"
              "            seen.append(str(e))\n"
              "            open('refused', 'w').close()\n"
              "            return\n"
              "        time.sleep(0.001)\n"
              "def execute(node, env, registry, moves, output):\n"
              "    seen, go = [], threading.Event()\n"
              "    t = threading.Thread(target=poke, args=(env, seen, go))\n"
              "    t.start()\n"
              "    go.wait()\n"
              "    env['answer'] = env['_input_cb']('?')\n"
              "    t.join()\n"
              "    env['seen'] = seen\n");
    HostCallbacks host;
    // The answer "yes" is returned by the `_input_cb` call in execute and stored as env['answer'].
    host.input = [this](const std::string&) {
        // Answers once the library's thread has been refused (the time limit only keeps a
        // broken build from hanging).
        for (int i = 0; i < 30000 && !fs::exists(dir_ / "refused"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::string("yes");
    };
    RunResult r = run_vok(program("n = 1\nimport " + name + "\nask"), host);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    EXPECT_EQ(to_text(*r.env->find("answer")), "yes");
    // Exactly one refusal, carrying the waiting-on-host text rather than CLOSED, so the thread was
    // refused during the wait and not after the call ended.
    EXPECT_EQ(to_text(*r.env->find("seen")),
              "[\"this view of the run's data cannot be used while its call waits on the host\"]");
}

// ---------------------------------------------------------------------------------------
// Colours.

TEST_F(UserLib, OnlyTheEightColourCodesEnterTheRun) {
    // The expected error for a code outside 30 to 37; the code appears in decimal, so 2 ** 70
    // shows as 1180591620717411303424.
    auto refused = [](const std::string& code) {
        return runtime_error_message("ValueError: 色号 " + code + " 超出范围（可用 30-37）: color " + code +
                                     " is not one of the codes 30 to 37");
    };
    struct Case {
        const char* body;
        std::vector<Diag> errors;
        OutputList output;
    };
    // None stays an uncoloured record; in the `output[0]` case the bare 'a' appended first
    // survives while the replacement with 40 is refused; True is refused as a bool rather than
    // taken as 1.
    const Case cases[] = {
        {"output.append(('a', 30)); output.append(('b', 37)); output.append(('c', None))", {},
         {{"a", 30}, {"b", 37}, {"c", std::nullopt}}},
        {"output.append(('x', 99))", {{-1, refused("99")}}, {}},
        {"output.append(('x', 29))", {{-1, refused("29")}}, {}},
        {"output.append(('x', 38))", {{-1, refused("38")}}, {}},
        {"output.append(['x', -31])", {{-1, refused("-31")}}, {}},
        {"output.append(('x', 2 ** 70))", {{-1, refused("1180591620717411303424")}}, {}},
        {"output.insert(0, ('x', 0))", {{-1, refused("0")}}, {}},
        {"output.append('a'); output[0] = ('a', 40)", {{-1, refused("40")}}, {{"a", std::nullopt}}},
        {"output.append(('x', True))", {{-1, runtime_error_message("TypeError: color must be an int, not bool")}}, {}},
        {"env['_print_cb']('x', 99)", {{-1, refused("99")}}, {}},
        {"registry[0]['color'] = 31", {}, {}},
        {"registry[0]['color'] = 99", {{-1, refused("99")}}, {}},
        {"registry.append({'name': 'z', 'color': 7})", {{-1, refused("7")}}, {}},
    };
    HostCallbacks host;
    OutputList printed;
    host.print = [&printed](const std::string& text, std::optional<int> color) { printed.push_back({text, color}); };
    for (const Case& c : cases) {
        const std::string name = fresh("colours");
        write_lib(name, statements({{"PAINT", c.body}}));
        RunResult r = run_vok(program("/bot/q/txt/\"q\"\nimport " + name + "\npaint"), host);
        EXPECT_EQ(r.errors, c.errors) << c.body;
        EXPECT_EQ(r.output, c.output) << c.body;
        ASSERT_EQ(r.stage->size(), 1u) << c.body;
        // Whatever the library tried on the registry, the button's colour stays within 30 to 37.
        EXPECT_TRUE(r.stage->at(0)->color >= 30 && r.stage->at(0)->color <= 37) << c.body;
    }
    EXPECT_TRUE(printed.empty()) << "records a library appends are not shown live, and 99 never got through";
}

// ---------------------------------------------------------------------------------------
// Deep and self-containing lists.

// Runs `fn` on a thread whose stack is 512 KiB, as small as hosts give their threads.
void on_small_stack(const std::function<void()>& fn) {
    // A pthread is used because std::thread cannot set a stack size; this returns void so that the
    // ASSERT_ macros, which return on failure, can be used.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // pthread_create takes a void* argument, so the const is cast away; the lambda casts it back
    // and calls fn, which outlives the thread because of the join.
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST_F(UserLib, DeepAndSelfContainingListsCrossWithoutACrash) {
    const std::string name = fresh("deep");
    // nest wraps an empty list `depth` times; the node carries a 100000-deep list, and execute
    // sends deep lists into env, compares them, stores a shared sublist, tries a list that holds
    // itself, and builds a loop on a list already in env.
    write_lib(name,
              "def nest(depth):\n"
              "    deep = []\n"
              "    for _ in range(depth):\n"
              "        deep = [deep]\n"
              "    return deep\n"
              "def parse_line(text, line, sm):\n"
              "    return ({'type': 'DEEP', 'deep': nest(100000)} if text == 'deep' else None), None\n"
              "def depth(seq):\n"
              "    n = 0\n"
              "    while len(seq):\n"
              "        seq, n = seq[0], n + 1\n"
              "    return n\n"
              "def execute(node, env, registry, moves, output):\n"
              "    env['deep'] = nest(100000)\n"
              "    env['node_depth'] = depth(node.deep)\n"
              "    env['repr_ok'] = repr(env['deep']) == '[' * 100001 + ']' * 100001\n"
              "    env['deep2'] = nest(20000)\n"
              "    env['equal'] = [env['deep2'] == nest(20000), env['deep2'] == nest(19999), env['deep2'] == env['deep2']]\n"
              "    shared = [1]\n"
              "    env['shared'] = ([shared, shared], (2, (3,)))\n"
              "    itself = [1]\n"
              "    itself.append([itself])\n"
              "    try:\n"
              "        env['itself'] = itself\n"
              "    except ValueError as e:\n"
              "        env['itself_error'] = str(e)\n"
              "    env['loop'] = [1]\n"
              "    loop = env['loop']\n"
              "    loop.append(loop)\n"
              "    env['loop_seen'] = [repr(loop), loop == loop, loop == [1, [1, [1]]]]\n"
              "    del loop[1]\n");
    RunResult r;
    // On a 512 KiB stack, so the test fails if crossing 100000 levels does not fit in a small host
    // thread.
    on_small_stack([&] { r = run_vok(program("import " + name + "\ndeep")); });
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    // 100000 wraps around the innermost empty list give 100001 brackets on each side.
    EXPECT_EQ(to_text(*r.env->find("deep")), std::string(100001, '[') + std::string(100001, ']'));
    EXPECT_EQ(to_text(*r.env->find("node_depth")), "100000");
    EXPECT_EQ(*r.env->find("repr_ok"), Value{true});
    // Same depth compares equal, one level less does not, and a list equals itself.
    EXPECT_EQ(to_text(*r.env->find("equal")), "[True, False, True]");

    // The tuple and its inner tuple arrive as lists, and the text shows them in list form.
    const ListPtr shared = std::get<ListPtr>(*r.env->find("shared"));
    ASSERT_EQ(to_text(shared), "[[[1], [1]], [2, [3]]]");
    const ListPtr pair = std::get<ListPtr>(shared->items[0]);
    EXPECT_EQ(std::get<ListPtr>(pair->items[0]), std::get<ListPtr>(pair->items[1])) << "one list held twice";

    // The self-containing list was refused when assigned: no `itself` variable exists and the
    // ValueError text was stored instead.
    EXPECT_EQ(r.env->find("itself"), nullptr);
    EXPECT_EQ(to_text(*r.env->find("itself_error")),
              "列表装着它自己，不能交给 VOK: a list that contains itself cannot become a VOK value");
    // Through the view, loop held itself, so repr shows [...] and it equals itself; after `del
    // loop[1]` the run's value is back to [1].
    EXPECT_EQ(to_text(*r.env->find("loop_seen")), "['[1, [...]]', True, False]");
    EXPECT_EQ(to_text(*r.env->find("loop")), "[1]");
}

}  // namespace
}  // namespace vok
