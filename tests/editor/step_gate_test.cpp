// The gate a watched program passes before each statement, without widgets: pause before
// the next statement, a single step, continue, Stop while paused, and a click body held at
// a breakpoint while the window side draws and steps frames. Built under ThreadSanitizer
// with the other stage-thread tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stage/StageLock.h"
#include "run/StepGate.h"
#include "run/body_thread.h"
#include "stage/stage_model.h"
#include "vok.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A watched program: the lines printed so far, the line it rests at, and its host.
struct Watched {
    StepGate gate;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::mutex lock;
    std::vector<std::string> printed;
    std::atomic<int> rests{0};

    Watched() {
        gate.set_rest_note([this](int, bool paused) {
            if (paused) {
                ++rests;
            }
        });
    }
    vok::HostCallbacks host() {
        vok::HostCallbacks callbacks;
        callbacks.interrupt = stop;
        callbacks.print = [this](const std::string& text, std::optional<int>) {
            std::lock_guard guard(lock);
            printed.push_back(text);
        };
        callbacks.step = [this](int line, const vok::Env&) { gate.before_statement(line, *stop); };
        return callbacks;
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(lock);
        return printed;
    }
    // Waits (at most 10 s, far above the microseconds it takes) until the program rests
    // for the n-th time.
    bool rested(int n) {
        const Clock::time_point limit = Clock::now() + 10s;
        while (rests.load() < n && Clock::now() < limit) {
            std::this_thread::sleep_for(1ms);
        }
        return rests.load() >= n && gate.paused();
    }
};

// A program run on its own thread; a test that fails half-way stops it before it goes.
struct RunThread {
    Watched& watched;
    std::thread thread;
    RunThread(Watched& w, vok::RunResult& result, std::string program)
        : watched(w), thread([&w, &result, program = std::move(program)] { result = vok::run_vok(program, w.host()); }) {}
    void join() { thread.join(); }
    ~RunThread() {
        if (thread.joinable()) {
            watched.stop->store(true);
            thread.join();
        }
    }
};

const char* const FIVE_LINES = "/being/\nprint(\"2\")\nprint(\"3\")\nprint(\"4\")\nprint(\"5\")\nprint(\"6\")\n";

TEST(StepGate, PausesStepsOneStatementAndContinues) {
    Watched w;
    w.gate.pause();  // before the run: it rests before its first statement
    vok::RunResult result;
    RunThread run(w, result, FIVE_LINES);
    ASSERT_TRUE(w.rested(1));
    EXPECT_EQ(w.gate.paused_line(), 2);
    EXPECT_TRUE(w.lines().empty());
    w.gate.step();
    ASSERT_TRUE(w.rested(2));
    EXPECT_EQ(w.gate.paused_line(), 3);
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"2"}));
    w.gate.step();
    ASSERT_TRUE(w.rested(3));
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"2", "3"}));
    w.gate.resume();
    run.join();
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"2", "3", "4", "5", "6"}));
    EXPECT_EQ(w.rests.load(), 3);
}

TEST(StepGate, ABreakpointPausesBeforeItsLineEachTime) {
    Watched w;
    w.gate.set_breakpoints({4});
    vok::RunResult result;
    RunThread run(w, result, "/being/\nfor(2):\n    print(\"a\")\n    print(\"b\")\n");
    ASSERT_TRUE(w.rested(1));
    EXPECT_EQ(w.gate.paused_line(), 4);
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"a"}));
    w.gate.resume();
    ASSERT_TRUE(w.rested(2));
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"a", "b", "a"}));
    w.gate.resume();
    run.join();
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST(StepGate, StopWhilePausedEndsTheRunAtOnce) {
    Watched w;
    w.gate.set_breakpoints({3});
    vok::RunResult result;
    RunThread run(w, result, FIVE_LINES);
    ASSERT_TRUE(w.rested(1));
    const Clock::time_point stopped = Clock::now();
    w.stop->store(true);
    run.join();
    // The gate looks at the flag every 20 ms; a second is ample on a loaded machine.
    EXPECT_LT(Clock::now() - stopped, 1s);
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"2"}));
    EXPECT_EQ(result.errors, (std::vector<vok::Diag>{{-1, "用户中断 (Ctrl+C)"}}));
}

TEST(StepGate, SlowMotionTakesItsPacePerStatement) {
    Watched w;
    w.gate.set_slow_seconds(0.2);
    const Clock::time_point start = Clock::now();
    vok::RunResult result = vok::run_vok("/being/\nprint(\"a\")\nprint(\"b\")\nprint(\"c\")\n", w.host());
    const auto took = Clock::now() - start;
    EXPECT_TRUE(result.errors.empty());
    // Three statements at 200 ms each: at least 600 ms; the upper bound only guards a hang.
    EXPECT_GE(took, 600ms);
    EXPECT_LT(took, 6s);
}

// A click body held at a breakpoint lets go of the stage: the window side draws and steps
// frames meanwhile, then steps the body once and lets it go on.
TEST(StepGate, ABodyAtABreakpointLetsTheWindowDrawThenStepsAndGoesOn) {
    Watched w;
    const vok::RunResult run = vok::run_vok(
        "/being/\n"
        "n = 0\n"
        "/bot/a/txt/str n/x=0/y=0\n"
        "    n = n + 1\n"
        "    n = n + 1\n"
        "    print(\"done\")\n",
        w.host());
    ASSERT_TRUE(run.errors.empty());
    w.gate.set_breakpoints({5});
    auto lock = std::make_shared<StageLock>();
    std::atomic<bool> ended{false};
    vok::NodeList body = run.stage->at(0)->body;
    start_body_thread({BodyJob::Kind::click, body, run.env, run.stage, lock},
                      [&](BodyOutcome) { ended = true; });
    ASSERT_TRUE(w.rested(1));
    int frames = 0;
    for (int i = 0; i < 10; ++i) {
        if (lock->try_enter()) {
            (void)stage::layout_stage(*run.stage, *run.env, 480, 360);
            EXPECT_EQ(vok::to_text(*run.env->find("n")), "1");
            ++frames;
            lock->leave();
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(frames, 10);
    w.gate.step();
    ASSERT_TRUE(w.rested(2));
    EXPECT_EQ(w.gate.paused_line(), 6);
    w.gate.resume();
    const Clock::time_point limit = Clock::now() + 10s;
    while (!ended && Clock::now() < limit) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(lock->try_enter());
    EXPECT_EQ(vok::to_text(*run.env->find("n")), "2");
    lock->leave();
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"done"}));
}

}  // namespace
