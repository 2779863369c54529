#pragma once
// A click or touch body run on a thread of its own against the stage's records and the
// environment of the last run, under the stage lock (see StageLock). No Qt here: the
// window side hands in how the outcome reaches it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "stage/StageLock.h"
#include "vok.h"

struct BodyJob {
    enum class Kind { click, touch } kind = Kind::click;
    vok::NodeList body;
    vok::EnvPtr env;
    // The stage's records. A click body searches them and adds the objects it declares to
    // them; a touch body uses them as both its object list and its registry.
    vok::StageListPtr stage;
    std::shared_ptr<StageLock> lock;
};

struct BodyOutcome {
    vok::OutputList output;          // already shown live through the print service
    std::optional<vok::Diag> error;  // line -1: a bare message
    vok::MoveList moves;
    vok::PopupList popups;  // opened and closed when the body has ended, as a run's are
    std::optional<std::string> failure;  // something failed outside the interpreter
};

// Runs the body on the calling thread, holding the body turn and the stage lock.
BodyOutcome run_body(const BodyJob& job);

// Runs the body on a new detached thread and hands its outcome to `done` on that thread,
// after the lock is given back. Throws when no thread can be started.
void start_body_thread(BodyJob job, std::function<void(BodyOutcome)> done);

// Body threads that have not finished yet, in the whole process.
int body_threads_alive();
