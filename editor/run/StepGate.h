#pragma once
// Where a running program or event body waits while the user watches it: paused before a
// statement (the pause button, a breakpoint, the end of a single step) or slowed down to a
// pace. The program's thread calls before_statement() before each statement; the window
// thread pauses, steps, continues, sets the pace and the breakpoints.
//
// While the program waits here it lets go of the stage lock, exactly as in `wait`, so the
// window redraws and animates the stage meanwhile, and Stop (the run's stop flag) ends the
// wait at once. No Qt here: the gate is tested on its own with threads.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class StepGate {
public:
    // Told on the program's thread whenever the program rests at a line: paused (true) or
    // only slowed (false). Set once, before any run.
    using RestNote = std::function<void(int line, bool paused)>;
    void set_rest_note(RestNote note) { _note = std::move(note); }

    // The program's thread, before each statement: waits as the user asked. Returns at
    // once when `stop` is set. `at_rest`, when given, runs on that thread just before the
    // program rests here (paused or slowed), so what it did so far can be shown.
    void before_statement(int line, const std::atomic<bool>& stop, const std::function<void()>& at_rest = nullptr);

    // Window thread.
    void pause();     // before the next statement
    void step();      // one statement, then paused again
    void resume();    // on at the chosen pace
    void set_slow_seconds(double seconds);  // 0 (full speed) to 1 per statement
    double slow_seconds() const { return _slow.load(); }
    void set_breakpoints(std::set<int> lines);
    // A new run starts at full speed unless the user paused it beforehand.
    bool paused() const;
    int paused_line() const;
    // Whether anything at all is asked of a program now: a pause, a step, a pace or breakpoints.
    bool watching() const { return _watching.load(); }

private:
    bool _must_pause(int line) const;
    void _wait_while_paused(int line, const std::atomic<bool>& stop, std::unique_lock<std::mutex>& lock,
                            const std::function<void()>& at_rest);
    void _slow_down(int line, const std::atomic<bool>& stop, const std::function<void()>& at_rest);

    mutable std::mutex _lock;
    std::condition_variable _changed;
    bool _pause_requested = false;  // the next statement pauses
    bool _paused = false;           // a statement waits now
    int _paused_line = 0;
    int _steps_allowed = 0;         // statements a step lets through before pausing again
    std::set<int> _breakpoints;
    std::atomic<bool> _have_breakpoints{false};
    std::atomic<bool> _watching{false};  // anything at all to do before a statement
    std::atomic<double> _slow{0.0};
    RestNote _note;
};
