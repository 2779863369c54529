#include "stage/StageLock.h"

#include <chrono>
#include <thread>

namespace {

// The stage lock this thread holds and how many steps inside each other hold it, so a
// redraw asked for inside a frame does not lock twice, and `wait` knows what to let go.
thread_local StageLock* t_holder = nullptr;
thread_local int t_depth = 0;

}  // namespace

bool StageLock::try_enter() {
    if (t_holder == this) {
        ++t_depth;
        return true;
    }
    if (!_stage.try_lock()) {
        return false;
    }
    t_holder = this;
    t_depth = 1;
    return true;
}

void StageLock::leave() {
    if (t_holder != this) {
        return;
    }
    if (--t_depth == 0) {
        _give_back();
    }
}

bool StageLock::held_here() const {
    return t_holder == this;
}

void StageLock::_take() {
    _stage.lock();
    t_holder = this;
    t_depth = 1;
}

void StageLock::_give_back() {
    t_holder = nullptr;
    t_depth = 0;
    _stage.unlock();
}

StageLock::BodyScope::BodyScope(StageLock& lock) : _lock(lock), _turn(lock._turn) {
    _lock._take();
}

StageLock::BodyScope::~BodyScope() {
    if (_lock.held_here()) {
        _lock._give_back();
    }
}

StageLock::Release::Release() {
    if (t_holder != nullptr && t_depth == 1) {
        _released = t_holder;
        _released->_give_back();
    }
}

StageLock::Release::~Release() {
    if (_released != nullptr) {
        _released->_take();
    }
}

void StageLock::sleep_released(double seconds) {
    const Release released;
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}
