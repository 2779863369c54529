#pragma once
// `vok run --trace`: one JSON object per statement on standard error, saying its line and
// the program variables it set, so that teachers' tools can follow the path a program took.

#include <cstdio>
#include <memory>
#include <optional>

#include "var_changes.h"
#include "vok.h"

namespace vok::cli {

// A statement's object goes out once the next statement is about to run (or the run has
// ended), so that "set" holds what the statement itself changed:
//   {"line":3,"set":{"a":"1"}}
// "set" is left out when the statement changed nothing.
class StepTrace {
public:
    explicit StepTrace(std::FILE* out) : _out(out) {}

    // The look to put in the host: called before each statement on the program's thread.
    void before_statement(int line, const Env& env);
    // Writes the last statement's object, after a run or an event body has ended.
    void finish(const Env& env);

private:
    void write_pending(const Env& env);

    std::FILE* _out;
    VarWatcher _watcher;
    bool _primed = false;
    std::optional<int> _pending_line;
};

// Puts the trace's look into the host; the trace must outlive every run the host serves.
void attach_trace(HostCallbacks& host, StepTrace& trace);

}  // namespace vok::cli
