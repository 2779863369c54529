#pragma once
// The program's side of the variables pane: before a statement, a look at which variables
// changed, taken at most every 50 ms at full speed and at once when the program rests.
// No Qt here; the window side gets the changes by a posted task.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "var_changes.h"

class VarFeed {
public:
    // How long at least between two looks at full speed.
    static constexpr std::chrono::milliseconds PERIOD{50};

    // The thread that runs the statements: what changed since the previous look, when a look
    // is due (or `now`), else nothing. Most calls cost a counter step.
    std::optional<vok::VarChanges> look(const vok::Env& env, bool now);
    // A new run: everything is seen afresh.
    void restart();

private:
    std::mutex _lock;
    vok::VarWatcher _watcher;
    std::chrono::steady_clock::time_point _last{};
    std::atomic<unsigned> _count{0};
};
