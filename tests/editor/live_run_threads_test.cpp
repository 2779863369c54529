// A live run without widgets: the program's thread moves objects and rests while a window
// thread takes frames as fast as it can and queues clicks, whose bodies run at the
// program's rests. Built with the stage thread tests, also under ThreadSanitizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stage/LiveRun.h"
#include "stage/StageLock.h"
#include "vok.h"

namespace {

using namespace std::chrono_literals;

// Twenty objects that jump every turn, with a click body on the first that prints.
std::string moving_program(int turns) {
    std::string program = "/being/\nimport xym\n";
    for (int i = 0; i < 20; ++i) {
        program += "/bot/o" + std::to_string(i) + "/txt/\"o\"/x=" + std::to_string(i * 10 - 100) + "/y=0\n";
        if (i == 0) {
            program += "    print(\"clicked\")\n";
        }
    }
    program += "for(" + std::to_string(turns) + "):\n";
    for (int i = 0; i < 20; ++i) {
        program += "    /xym/o" + std::to_string(i) + "/y+1\n";
    }
    program += "    wait(0.002)\n";
    return program;
}

TEST(LiveRunThreads, FramesAndClickBodiesWhileTheProgramMoves) {
    auto stage_lock = std::make_shared<StageLock>();
    std::atomic<int> errors{0};
    auto live = std::make_shared<LiveRun>(stage_lock, [&errors](const std::string&) { ++errors; });

    std::mutex printed_lock;
    std::vector<std::string> printed;
    vok::HostCallbacks host;
    host.print = [&](const std::string& text, std::optional<int>) {
        const std::lock_guard hold(printed_lock);
        printed.push_back(text);
    };
    host.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    host.interrupt = std::make_shared<std::atomic<bool>>(false);

    std::atomic<bool> done{false};
    vok::RunResult result;
    std::thread program([&] {
        result = vok::run_vok(moving_program(150), live->wrap(host));
        live->end();
        done = true;
    });

    // The window side: frames as they come, a click now and then, never waiting.
    int frames = 0;
    int clicks = 0;
    double last_y = 0;
    bool went_back = false;
    while (!done) {
        if (std::optional<LiveFrame> frame = live->take_frame()) {
            ++frames;
            ASSERT_EQ(frame->objects.size(), 20u);
            went_back = went_back || (frames > 1 && frame->objects.back()->y > last_y);
            last_y = frame->objects.back()->y;
        }
        if (clicks < 5 && frames > clicks * 3) {
            live->queue_body("o0", LiveRun::BodyKind::click);
            ++clicks;
        }
        std::this_thread::sleep_for(1ms);
    }
    program.join();

    ASSERT_TRUE(result.errors.empty()) << result.errors[0].message;
    EXPECT_EQ(errors.load(), 0);
    EXPECT_GT(frames, 5);
    EXPECT_FALSE(went_back);
    EXPECT_EQ(result.stage->back()->y, -150);  // y+1 is a step down
    const int ran = static_cast<int>(std::count(printed.begin(), printed.end(), std::string("clicked")));
    EXPECT_EQ(ran + static_cast<int>(live->leftover_clicks().size()), clicks);
    EXPECT_GE(ran, 1);
}

// Callbacks left in the run's environment are the plain ones after the run: a body run
// on another thread then copies no frame.
TEST(LiveRunThreads, CallbacksAfterTheRunArePlain) {
    auto live = std::make_shared<LiveRun>(std::make_shared<StageLock>(), nullptr);
    std::atomic<int> slept{0};
    vok::HostCallbacks host;
    host.sleep = [&slept](double) { ++slept; };
    vok::RunResult result = vok::run_vok("/being/\n/bot/a/txt/\"a\"\n    wait(1)\n", live->wrap(host));
    live->end();
    ASSERT_TRUE(result.errors.empty());
    const int frames_before = live->frames_made();
    std::thread body([&] {
        vok::OutputList output;
        vok::StageList declared;
        vok::run_handler(result.stage->front()->body, *result.env, output, declared, result.stage.get());
    });
    body.join();
    EXPECT_EQ(slept.load(), 1);
    EXPECT_EQ(live->frames_made(), frames_before);
}

}  // namespace
