#pragma once
// The Stop button's switch between the window thread and the thread that runs a program
// or event body. The flag travels to the interpreter in the host callbacks (the run's
// environment keeps it, so event bodies see it too): the executor checks it between
// statements and inside long ones, the core interrupts a user library's Python code when
// it is set, and the run ends as a user interrupt. A program asleep in `wait` sleeps
// here, so Stop wakes it at once instead of after the wait.
//
// No Qt here: the switch is tested on its own with threads.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class StopSwitch {
public:
    StopSwitch() = default;
    StopSwitch(const StopSwitch&) = delete;
    StopSwitch& operator=(const StopSwitch&) = delete;

    // The flag the interpreter checks.
    const std::shared_ptr<std::atomic<bool>>& flag() const { return _flag; }

    // Any thread: asks what runs to end, and wakes it when it sleeps.
    void stop();
    bool stopped() const { return _flag->load(); }
    // Before the next run or body: nothing is being stopped any more.
    void reset() { _flag->store(false); }

    // Sleeps for `seconds`, or until stop() when that comes first.
    void sleep(double seconds);

private:
    std::shared_ptr<std::atomic<bool>> _flag = std::make_shared<std::atomic<bool>>(false);
    std::mutex _lock;
    std::condition_variable _woken;
};
