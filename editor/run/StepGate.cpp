// The gate a watched program passes before each statement: pauses, single steps, the slow
// pace and breakpoints.

#include "run/StepGate.h"

#include <algorithm>
#include <chrono>

#include "stage/StageLock.h"

namespace {

// How often a paused program looks at the stop flag, which Stop sets without waking us.
constexpr auto STOP_LOOK = std::chrono::milliseconds(20);

}  // namespace

void StepGate::before_statement(int line, const std::atomic<bool>& stop, const std::function<void()>& at_rest) {
    // At full speed with nothing asked for, a statement pays one atomic load.
    if (!_watching.load(std::memory_order_relaxed) || stop.load()) {
        return;
    }
    {
        std::unique_lock lock(_lock);
        if (_must_pause(line)) {
            _wait_while_paused(line, stop, lock, at_rest);
            return;
        }
        if (_steps_allowed > 0) {
            --_steps_allowed;
            _pause_requested = _steps_allowed == 0;
        }
    }
    _slow_down(line, stop, at_rest);
}

bool StepGate::_must_pause(int line) const {
    return _pause_requested || (_have_breakpoints.load() && _breakpoints.count(line) > 0 && _steps_allowed == 0);
}

void StepGate::_wait_while_paused(int line, const std::atomic<bool>& stop, std::unique_lock<std::mutex>& lock,
                                  const std::function<void()>& at_rest) {
    _paused = true;
    _paused_line = line;
    _pause_requested = false;
    // The stage is let go while the program waits, as in a wait statement.
    lock.unlock();
    if (at_rest) {
        at_rest();
    }
    if (_note) {
        _note(line, true);
    }
    {
        const StageLock::Release released;
        lock.lock();
        while (_paused && !stop.load()) {
            _changed.wait_for(lock, STOP_LOOK);
        }
        _paused = false;
        // A step lets this statement through and pauses before the next one.
        if (_steps_allowed > 0) {
            --_steps_allowed;
            _pause_requested = _steps_allowed == 0;
        }
        lock.unlock();
    }
    lock.lock();
}

void StepGate::_slow_down(int line, const std::atomic<bool>& stop, const std::function<void()>& at_rest) {
    const double seconds = _slow.load();
    if (seconds <= 0.0) {
        return;
    }
    if (at_rest) {
        at_rest();
    }
    if (_note) {
        _note(line, false);
    }
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    const StageLock::Release released;
    std::unique_lock lock(_lock);
    while (clock::now() < until && !stop.load() && !_pause_requested) {
        _changed.wait_until(lock, std::min(until, clock::now() + STOP_LOOK));
    }
}

void StepGate::pause() {
    std::lock_guard lock(_lock);
    _pause_requested = true;
    _watching = true;
    _changed.notify_all();
}

void StepGate::step() {
    std::lock_guard lock(_lock);
    _steps_allowed = 1;
    _pause_requested = false;
    _paused = false;
    _watching = true;
    _changed.notify_all();
}

void StepGate::resume() {
    std::lock_guard lock(_lock);
    _steps_allowed = 0;
    _pause_requested = false;
    _paused = false;
    _watching = _have_breakpoints.load() || _slow.load() > 0.0;
    _changed.notify_all();
}

void StepGate::set_slow_seconds(double seconds) {
    std::lock_guard lock(_lock);
    _slow = std::clamp(seconds, 0.0, 1.0);
    _watching = _watching.load() || _slow.load() > 0.0;
    _changed.notify_all();
}

void StepGate::set_breakpoints(std::set<int> lines) {
    std::lock_guard lock(_lock);
    _breakpoints = std::move(lines);
    _have_breakpoints = !_breakpoints.empty();
    _watching = _watching.load() || _have_breakpoints.load();
}

bool StepGate::paused() const {
    std::lock_guard lock(_lock);
    return _paused;
}

int StepGate::paused_line() const {
    std::lock_guard lock(_lock);
    return _paused_line;
}
