// The library registry is the one piece of process-wide state: the editor parses on its
// window thread while a run parses and executes on a worker. Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/executor.h"
#include "helpers.h"
#include "libraries/libraries.h"

namespace vok {
namespace {

TEST(RegistryThreads, RegisterLookUpAndParseAtOnce) {
    const std::string source = test::program("import xym\nimport vok-if\nn=1\nif n>0:\n    print(\"x\")\n/xym/a/x+1");
    auto hammer = [&source](int id) {
        for (int i = 0; i < 300; ++i) {
            const std::string name = "threadlib" + std::to_string(id) + "_" + std::to_string(i % 7);
            register_lib(name, [](const std::string&, int, bool) { return LibParse{}; });
            EXPECT_NE(get_lib(name), nullptr);
            EXPECT_NE(get_lib("XYM"), nullptr);
            EXPECT_TRUE(load_lib("xym"));
            ParseResult r = parse(source);
            EXPECT_TRUE(r.errors.size() <= 1);
            RunResult run = run_vok(test::program("print(\"t\")"));
            EXPECT_EQ(run.output.size(), 1u);
        }
    };
    std::thread a(hammer, 1);
    std::thread b(hammer, 2);
    a.join();
    b.join();
}

// A Stop button sets the host's flag from another thread: a run that sits in a long wait,
// or loops without waiting, ends promptly as a user interrupt, keeping what it printed.
TEST(CancelThreads, AFlagSetFromAnotherThreadEndsTheRunPromptly) {
    struct Case {
        const char* body;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"print(\"before\")\nwait(3600)\nprint(\"after\")", {"before"}},
        {"/def/(f)#wait(3600)\nfor(3):\n    def f", {}},
        {"n = 0\nfor(10000):\n    for(10000):\n        n = n + 1", {}},
    };
    for (const auto& c : cases) {
        HostCallbacks host;
        host.interrupt = std::make_shared<std::atomic<bool>>(false);
        std::chrono::steady_clock::time_point set_at;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            set_at = std::chrono::steady_clock::now();
            host.interrupt->store(true);
        });
        RunResult r = run_vok(test::program(c.body), host);
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_LT(ended - set_at, std::chrono::milliseconds(100)) << c.body;
        EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, "用户中断 (Ctrl+C)"}})) << c.body;
        EXPECT_EQ(test::texts(r.output), c.printed) << c.body;
    }
}

// Work inside one statement that looks at the flag through StopPoll (here a registered
// executor that never ends by itself) ends with the run; outside a run nothing is seen.
TEST(CancelThreads, LongWorkInsideAStatementSeesTheRunsFlag) {
    std::atomic<long> steps{0};
    register_lib(
        "grinder",
        [](const std::string& text, int, bool) {
            return LibParse{text == "grind" ? std::optional<LibMapping>(LibMapping{}) : std::nullopt, {}};
        },
        [&steps](Node&, Env&, StageList&, MoveList&, OutputList*) -> Outcome {
            StopPoll poll;
            for (;;) {
                poll.step();
                steps.fetch_add(1, std::memory_order_relaxed);
            }
        });
    HostCallbacks host;
    host.interrupt = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([&] {
        while (steps.load() < 100000) {
            std::this_thread::yield();
        }
        host.interrupt->store(true);
    });
    RunResult r = run_vok(test::program("print(\"before\")\nimport grinder\ngrind\nprint(\"after\")"), host);
    stopper.join();
    EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, "用户中断 (Ctrl+C)"}}));
    EXPECT_EQ(test::texts(r.output), std::vector<std::string>{"before"});
    // The flag stays set, but no run is under way on this thread any more.
    EXPECT_NO_THROW(check_stop());
}

}  // namespace
}  // namespace vok
