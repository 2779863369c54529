// Looks at a running program's variables, no more often than the pane can show them.

#include "watch/VarFeed.h"

namespace {

// The clock is read only every so many statements, so a fast loop pays almost nothing.
constexpr unsigned CLOCK_EVERY = 64;

}  // namespace

std::optional<vok::VarChanges> VarFeed::look(const vok::Env& env, bool now) {
    if (!now && (_count.fetch_add(1, std::memory_order_relaxed) + 1) % CLOCK_EVERY != 0) {
        return std::nullopt;
    }
    const auto time = std::chrono::steady_clock::now();
    std::lock_guard lock(_lock);
    if (!now && time - _last < PERIOD) {
        return std::nullopt;
    }
    _last = time;
    vok::VarChanges changes = _watcher.changes(env);
    if (changes.empty()) {
        return std::nullopt;
    }
    return changes;
}

void VarFeed::restart() {
    std::lock_guard lock(_lock);
    _watcher.clear();
    _last = {};
    _count = 0;
}
