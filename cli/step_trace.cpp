// The trace of `vok run --trace`, written as JSON lines with nlohmann's writer.

#include "step_trace.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vok::cli {

void StepTrace::before_statement(int line, const Env& env) {
    // The entries a run starts with (the version, say) are not the program's doing.
    if (!_primed) {
        _watcher.prime(env);
        _primed = true;
    }
    write_pending(env);
    _pending_line = line;
}

void StepTrace::finish(const Env& env) { write_pending(env); }

void StepTrace::write_pending(const Env& env) {
    if (!_pending_line) {
        return;
    }
    nlohmann::ordered_json step;
    step["line"] = *_pending_line;
    _pending_line.reset();
    const VarChanges changes = _watcher.changes(env);
    if (!changes.set.empty()) {
        nlohmann::ordered_json set = nlohmann::ordered_json::object();
        for (const VarChange& change : changes.set) {
            set[change.name] = change.text;
        }
        step["set"] = std::move(set);
    }
    // A text that is not UTF-8 (bytes a library handed over) shows replacement characters.
    const std::string text = step.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), _out);
    std::fflush(_out);
}

void attach_trace(HostCallbacks& host, StepTrace& trace) {
    host.step = [&trace](int line, const Env& env) { trace.before_statement(line, env); };
}

}  // namespace vok::cli
