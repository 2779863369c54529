// The stage lock between the window thread and event-body threads, without widgets: a
// click body that waits while the window side redraws and steps frames, bodies taking
// turns, and a body waiting for input. Built under ThreadSanitizer by `make test-tsan`.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stage/StageLock.h"
#include "run/body_thread.h"
#include "stage/stage_model.h"
#include "vok.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the body threads hand back, collected as the window thread would receive it. The
// sink keeps the collection alive, since a body thread may still be leaving it when the
// test is over.
struct Outcomes : std::enable_shared_from_this<Outcomes> {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<BodyOutcome> list;

    static std::shared_ptr<Outcomes> make() { return std::make_shared<Outcomes>(); }

    std::function<void(BodyOutcome)> sink() {
        return [self = shared_from_this()](BodyOutcome outcome) {
            std::lock_guard guard(self->lock);
            self->list.push_back(std::move(outcome));
            self->arrived.notify_all();
        };
    }
    size_t count() {
        std::lock_guard guard(lock);
        return list.size();
    }
    bool wait_for(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, limit, [&] { return list.size() >= n; });
    }
};

// Printed lines in order, from whichever thread prints them.
struct Printed {
    std::mutex lock;
    std::vector<std::string> lines;

    vok::HostCallbacks host() {
        vok::HostCallbacks callbacks;
        callbacks.print = [this](const std::string& text, std::optional<int>) {
            std::lock_guard guard(lock);
            lines.push_back(text);
        };
        callbacks.sleep = [](double seconds) { StageLock::sleep_released(seconds); };
        return callbacks;
    }
    std::vector<std::string> snapshot() {
        std::lock_guard guard(lock);
        return lines;
    }
};

vok::StageObjectPtr find(const vok::StageList& stage, const std::string& name) {
    for (const vok::StageObjectPtr& record : stage) {
        if (record->name == name) {
            return record;
        }
    }
    return nullptr;
}

vok::NodeList body_of(const vok::StageList& stage, const std::string& name) {
    vok::StageObjectPtr record = find(stage, name);
    return record ? record->body : vok::NodeList{};
}

// One window-side frame, as the animator and the stage view do it: move a record a step,
// lay the stage out (labels read the environment) and look for a touch.
void window_frame(vok::StageList& stage, const vok::Env& env, const vok::StageObjectPtr& mover, int frame) {
    mover->x = stage::frame_position(-200, 200, frame % 50, 50);
    const std::vector<stage::DrawnObject> drawn = stage::layout_stage(stage, env, 480, 360);
    ASSERT_FALSE(drawn.empty());
    (void)stage::find_touch_target(stage);
}

}  // namespace

TEST(StageThreads, ClickBodyWaitingLetsTheWindowDrawAndStepFrames) {
    Printed printed;
    const vok::RunResult run = vok::run_vok(
        "/being/\n"
        "n = 0\n"
        "/bot/a/txt/str n/x=0/y=0\n"
        "    n = n + 1\n"
        "    print(\"before\")\n"
        "    /m/b/x=10/y=10\n"
        "    wait(1)\n"
        "    n = n + 1\n"
        "    /p/c/txt/\"new\"/x=5/y=5\n"
        "    print(\"after\")\n"
        "/bot/b/txt/\"b\"/x=100/y=0\n"
        "/p/slider/txt/\"s\"/x=-200/y=100\n"
        "/e/slider/e/#n = n + 10\n",
        printed.host());
    ASSERT_TRUE(run.errors.empty()) << run.errors.front().message;
    vok::StageList& stage = *run.stage;
    const vok::StageObjectPtr slider = find(stage, "slider");
    ASSERT_TRUE(slider);

    auto lock = std::make_shared<StageLock>();
    auto outcomes_held = Outcomes::make();
    Outcomes& outcomes = *outcomes_held;
    start_body_thread({BodyJob::Kind::click, body_of(stage, "a"), run.env, run.stage, lock}, outcomes.sink());

    // The window thread: a frame every 20 ms, never waiting for the lock.
    int frames = 0;
    int skipped = 0;
    Clock::duration longest_try{};
    const Clock::time_point limit = Clock::now() + 10s;
    while (outcomes.count() == 0 && Clock::now() < limit) {
        const Clock::time_point before = Clock::now();
        const bool entered = lock->try_enter();
        longest_try = std::max(longest_try, Clock::now() - before);
        if (entered) {
            window_frame(stage, *run.env, slider, frames);
            ++frames;
            lock->leave();
        } else {
            ++skipped;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(outcomes.wait_for(1, 1s)) << "the click body never ended";

    // During the one-second wait the window drew about 50 frames.
    EXPECT_GE(frames, 30);
    EXPECT_LT(longest_try, 50ms);
    const BodyOutcome& outcome = outcomes.list.front();
    EXPECT_FALSE(outcome.error) << outcome.error->message;
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(printed.snapshot(), (std::vector<std::string>{"before", "after"}));
    ASSERT_TRUE(lock->try_enter());
    EXPECT_EQ(vok::to_text(*run.env->find("n")), "2");
    EXPECT_TRUE(find(stage, "c"));
    EXPECT_EQ(find(stage, "b")->x, 10);
    lock->leave();
}

TEST(StageThreads, BodiesTakeTurnsEvenWhileOneWaits) {
    Printed printed;
    const vok::RunResult run = vok::run_vok(
        "/being/\n"
        "/bot/one/txt/\"1\"\n"
        "    print(\"1a\")\n"
        "    wait(0.3)\n"
        "    print(\"1b\")\n"
        "/bot/two/txt/\"2\"\n"
        "    print(\"2a\")\n"
        "    wait(0.3)\n"
        "    print(\"2b\")\n",
        printed.host());
    ASSERT_TRUE(run.errors.empty());
    auto lock = std::make_shared<StageLock>();
    auto outcomes_held = Outcomes::make();
    Outcomes& outcomes = *outcomes_held;
    start_body_thread({BodyJob::Kind::click, body_of(*run.stage, "one"), run.env, run.stage, lock}, outcomes.sink());
    // The second body starts while the first one waits.
    std::this_thread::sleep_for(100ms);
    start_body_thread({BodyJob::Kind::touch, body_of(*run.stage, "two"), run.env, run.stage, lock}, outcomes.sink());
    ASSERT_TRUE(outcomes.wait_for(2, 10s));
    EXPECT_EQ(printed.snapshot(), (std::vector<std::string>{"1a", "1b", "2a", "2b"}));
}

TEST(StageThreads, WaitingForInputLetsGoOfTheStage) {
    std::atomic<bool> asked{false};
    std::atomic<bool> answer{false};
    vok::HostCallbacks host;
    host.input = [&](const std::string&) {
        // The editor's input service waits like this for the window thread's dialog.
        const StageLock::Release released;
        asked = true;
        while (!answer) {
            std::this_thread::sleep_for(5ms);
        }
        return std::string("7");
    };
    const vok::RunResult run = vok::run_vok(
        "/being/\n"
        "/bot/ask/txt/\"?\"\n"
        "    v = input(\"多少？\")\n",
        host);
    ASSERT_TRUE(run.errors.empty()) << run.errors.front().message;
    auto lock = std::make_shared<StageLock>();
    auto outcomes_held = Outcomes::make();
    Outcomes& outcomes = *outcomes_held;
    start_body_thread({BodyJob::Kind::click, body_of(*run.stage, "ask"), run.env, run.stage, lock}, outcomes.sink());
    const Clock::time_point limit = Clock::now() + 10s;
    while (!asked && Clock::now() < limit) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(asked);
    // The window side gets the stage while the body waits for its answer.
    ASSERT_TRUE(lock->try_enter());
    EXPECT_EQ(run.env->find("v"), nullptr);
    lock->leave();
    answer = true;
    ASSERT_TRUE(outcomes.wait_for(1, 10s));
    ASSERT_TRUE(lock->try_enter());
    EXPECT_EQ(vok::to_text(*run.env->find("v")), "7");
    lock->leave();
}

TEST(StageThreads, AStepInsideAStepDoesNotLockTwice) {
    StageLock lock;
    ASSERT_TRUE(lock.try_enter());
    ASSERT_TRUE(lock.try_enter());
    lock.leave();
    EXPECT_TRUE(lock.held_here());
    // Another thread finds it taken until the outer step ends.
    bool taken_elsewhere = false;
    std::thread([&] { taken_elsewhere = !lock.try_enter(); }).join();
    EXPECT_TRUE(taken_elsewhere);
    lock.leave();
    EXPECT_FALSE(lock.held_here());
    bool free_elsewhere = false;
    std::thread([&] {
        free_elsewhere = lock.try_enter();
        lock.leave();
    }).join();
    EXPECT_TRUE(free_elsewhere);
}
