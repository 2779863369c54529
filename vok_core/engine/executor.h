#pragma once
// The walk over the statement tree and the entry points hosts call.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/memory.h"
#include "model/node.h"
#include "model/outcome.h"
#include "vok.h"

namespace vok {

// The lowest stack address a walk on this thread may reach (a reserve above the end of the
// thread's stack), or null when the stack's extent cannot be known.
const char* _stack_limit();

// ---------------------------------------------------------------------------------------
// Stopping long work inside one statement.
//
// The walk looks at the host's stop flag between statements. Work that may take long
// within one statement (comparing or writing out a big list, searching a long text) looks
// at it too, through check_stop() or, inside a tight loop, a StopPoll. Both find the flag
// of the run or event body under way on this thread, so they need nothing passed to them;
// outside a run they do nothing. Once the flag is set they throw the user interrupt
// (RunAbort), which the entry points turn into the run's closing message, so the caller
// only has to leave nothing half-changed that the run's results show.

namespace detail {
// The stop flag of the walk under way on this thread; null outside a walk.
inline thread_local const std::atomic<bool>* run_stop_flag = nullptr;
}  // namespace detail

[[noreturn]] void _throw_user_interrupt();

// Throws the user interrupt when the host has asked the run on this thread to stop.
inline void check_stop() {
    const std::atomic<bool>* flag = detail::run_stop_flag;
    if (flag && flag->load(std::memory_order_relaxed)) {
        _throw_user_interrupt();
    }
}

// For each step of a long loop: looks at the flag once every 4096 steps, so a step costs
// an increment and a test (well under 1 ms between looks for any step of a few µs).
class StopPoll {
public:
    void step() {
        if ((++_steps & MASK) == 0) {
            check_stop();
        }
    }

private:
    static constexpr std::uint32_t MASK = (1u << 12) - 1;
    std::uint32_t _steps = 0;
};

// Makes a walk's flag the one check_stop() sees on this thread for as long as the walk
// lasts; a walk inside another (none yet) puts the outer one's back.
class RunStopScope {
public:
    explicit RunStopScope(const std::atomic<bool>* flag) : _outer(detail::run_stop_flag) {
        detail::run_stop_flag = flag;
    }
    ~RunStopScope() { detail::run_stop_flag = _outer; }
    RunStopScope(const RunStopScope&) = delete;
    RunStopScope& operator=(const RunStopScope&) = delete;

private:
    const std::atomic<bool>* _outer;
};

// Nesting deeper than this ends the run instead of the thread's stack; a function that
// calls itself without end reaches it long before any stack would run out.
inline constexpr int WALK_MAX_DEPTH = 3000;

struct Walk;
// How a statement of one kind runs.
using Handler = Outcome (*)(Node& node, Walk& walk);
// The handler of each node kind, indexed by kind; null where a kind does nothing.
const Handler* _handlers();

// A parameter as a call found it: whether it was set, and its value then.
struct SavedParam {
    Sym sym;
    bool present;
    Value value;
};

// The function the latest call statement found, so that a call in a loop looks its name up
// once. The table is held, so the entry stays where it is (a redefinition replaces the
// entry's node and shows through it); the nodes are held, so no other node can come to
// stand at their addresses while they are remembered.
struct CallCache {
    NodePtr call;
    std::shared_ptr<FuncTable> table;
    const NodePtr* entry = nullptr;
    NodePtr checked_def;  // the definition whose parameters the call's names were found among
};

// The lists one walk collects into. The registry is what hide, show and move search;
// declarations append to the object list and, when it is another list, to the registry.
struct Walk {
    Env& env;
    OutputList& output;
    StageList& objects;
    StageList& registry;
    MoveList& moves;
    PopupList& popups;
    int depth = 0;
    // Read once per walk, so that the guard every statement passes stays cheap.
    const char* stack_limit = _stack_limit();
    const std::atomic<bool>* interrupt = env.host.interrupt.get();
    // The host's look before each statement, or null.
    const std::function<void(int, const Env&)>* step = env.host.step ? &env.host.step : nullptr;
    // Nesting past this sends a statement down the careful path: the true bound without a
    // look, none at all with one, so that a walk without a look pays nothing for it.
    int depth_bound = step ? 0 : WALK_MAX_DEPTH;
    RunStopScope stop_scope{interrupt};
    MemoryBudget budget{env.host.memory_limit};
    // Lets text forms, comparisons and the gathering of dropped cycles see the stop flag
    // and the limit while the walk runs.
    ValueWatch watch{interrupt, env.host.memory_limit, &budget};
    // Which family runs each kind of statement, looked up once per walk.
    const Handler* handlers = _handlers();
    std::uint32_t steps = 0;  // statements run, for the occasional look at the memory held
    // What the calls under way found in their parameters before they set them, innermost
    // last; one stack for the whole walk, so a call takes no memory of its own for it.
    std::vector<SavedParam> saved_params{};
    CallCache last_call{};
};

Outcome _run_nodes(const NodeList& nodes, Walk& walk);
Outcome _run_node(Node& node, Walk& walk);
Outcome _run_nodes(const NodeList& nodes, Env& env, OutputList& output, StageList& objects,
                   StageList* registry = nullptr, MoveList* moves = nullptr, PopupList* popups = nullptr);

// Ties a statement's result to its line: a bare message takes the node's line.
std::optional<Diag> _as_err(const Node& node, const Outcome& result);

void _collect_stage_events(const StageList& stage);

// Raised inside a run for failures the statements do not absorb (runaway nesting, a
// failing host service, a user interrupt); the entry points turn it into a message.
struct RunAbort {
    enum class Kind { failure, interrupt } kind = Kind::failure;
    std::string detail;
};

}  // namespace vok
