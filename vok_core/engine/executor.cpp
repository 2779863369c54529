// The walk over the statement tree, the dispatch from node kind to statement family, and
// the entry points through which hosts run programs and event bodies.

#include "engine/executor.h"

#include <pthread.h>

#include <array>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "statements/grammar.h"
#include "engine/parser.h"
#include "base/pattern.h"

namespace vok {
namespace {

// The walk also stops when less than this much of the thread's stack is left, so hosts
// with small thread stacks are safe as well.
constexpr size_t STACK_RESERVE = 128 * 1024;

// One look at the memory a run holds every this many statements (plus one).
constexpr std::uint32_t MEMORY_LOOK_MASK = (1u << 16) - 1;

const std::string DEPTH_DETAIL = "嵌套太深（函数或语句层层调用超过了上限，可能是函数无限调用自己）";

// Throws the user interrupt once the host has set the walk's flag.
inline void check_interrupt(const Walk& walk) {
    if (walk.interrupt && walk.interrupt->load(std::memory_order_relaxed)) {
        throw RunAbort{RunAbort::Kind::interrupt, {}};
    }
}

// Counts one level of nesting for as long as a statement runs.
struct DepthScope {
    explicit DepthScope(Walk& w) : walk(w) { ++walk.depth; }
    ~DepthScope() { --walk.depth; }
    // Nesting past the walk's bound, or a stack nearly spent: one test for the common case.
    bool past_bound() const {
        const char probe = 0;
        return walk.depth > walk.depth_bound || &probe < walk.stack_limit;
    }
    // Nesting past the true bound, or a stack nearly spent, ends the run at this statement.
    bool too_deep() const {
        const char probe = 0;
        return walk.depth > WALK_MAX_DEPTH || &probe < walk.stack_limit;
    }
    Walk& walk;
};

// What an unforeseen failure says about itself.
std::string describe_current_exception() {
    try {
        throw;
    } catch (const RunAbort& abort) {
        return abort.detail;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "未知错误";
    }
}

std::mutex stage_events_mutex;
std::map<std::pair<std::string, std::string>, NodeList> stage_events;

}  // namespace

void _throw_user_interrupt() { throw RunAbort{RunAbort::Kind::interrupt, {}}; }

const char* _stack_limit() {
    thread_local const char* limit = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) {
            return static_cast<const char*>(nullptr);
        }
        void* addr = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
        return addr ? static_cast<const char*>(addr) + STACK_RESERVE : nullptr;
    }();
    return limit;
}

namespace {

constexpr size_t KIND_COUNT = static_cast<size_t>(NodeKind::BLOCK) + 1;

// Which family runs each kind of statement, as the statement catalogue says. Kinds without
// a handler (markers, imports without effect, the root) do nothing when they run.
const std::array<Handler, KIND_COUNT>& handler_table() {
    static const std::array<Handler, KIND_COUNT> table = [] {
        std::array<Handler, KIND_COUNT> t{};
        for (const Statement* statement : statement_catalogue()) {
            for (const KindRun& kind : statement->kinds) {
                if (kind.run) {
                    t[static_cast<size_t>(kind.kind)] = kind.run;
                }
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

const Handler* _handlers() { return handler_table().data(); }

namespace {

// One statement, inlined into the walk over a list, which is where nearly all of them run.
[[gnu::always_inline]] inline Outcome run_one(Node& node, Walk& walk) {
    DepthScope scope(walk);
    if (scope.past_bound()) [[unlikely]] {
        if (scope.too_deep()) {
            return Error{node.line, runtime_error_message(DEPTH_DETAIL)};
        }
        // Before the stop flag is read, so that a host that ends the run from here stops it now.
        (*walk.step)(node.line, walk.env);
    }
    check_interrupt(walk);
    // Now and then, for memory that statements do not announce (printed records, libraries).
    if ((++walk.steps & MEMORY_LOOK_MASK) == 0 && !walk.budget.still_within()) {
        return Error{node.line, memory_error_message(walk.budget.limit())};
    }
    try {
        if (Handler run = walk.handlers[static_cast<size_t>(node.type)]) {
            return run(node, walk);
        }
        if (node.more().lib && node.more().lib_type) {
            return exec_library_node(node, walk);
        }
    } catch (const RegexFailure& failure) {
        // A statement that reads its text while running (one a library built, say) and
        // meets a line the pattern engine gives up on reports it at its own line.
        return Error{node.line, unreadable_line_message(failure.what())};
    } catch (const std::bad_alloc&) {
        // Growth past the run's limit found deep inside the statement, or memory the
        // system would not give: either way the statement ends with the memory error.
        return Error{node.line, memory_error_message(walk.budget.limit())};
    } catch (const std::length_error&) {
        return Error{node.line, memory_error_message(walk.budget.limit())};
    }
    return std::nullopt;
}

}  // namespace

Outcome _run_node(Node& node, Walk& walk) { return run_one(node, walk); }

// Each statement counts a level of nesting as it runs, so the list itself does not.
Outcome _run_nodes(const NodeList& nodes, Walk& walk) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        Outcome r = run_one(*nodes[i], walk);
        if (r) {
            return Error{_as_err(*nodes[i], r)->line, std::move(r->message)};
        }
    }
    return std::nullopt;
}

Outcome _run_nodes(const NodeList& nodes, Env& env, OutputList& output, StageList& objects, StageList* registry,
                   MoveList* moves, PopupList* popups) {
    MoveList own_moves;
    PopupList own_popups;
    Walk walk{env, output, objects, registry ? *registry : objects, moves ? *moves : own_moves,
              popups ? *popups : own_popups};
    return _run_nodes(nodes, walk);
}

std::optional<Diag> _as_err(const Node& node, const Outcome& result) {
    if (!result) {
        return std::nullopt;
    }
    return Diag{result->line.value_or(node.line), result->message};
}

RunResult run_vok(std::string_view source, const HostCallbacks& host,
                  const std::vector<std::pair<std::string, Value>>& extra) {
    {
        std::lock_guard lock(stage_events_mutex);
        stage_events.clear();
    }
    RunResult result;
    ParseResult parsed;
    try {
        parsed = parse(source);
    } catch (const std::bad_alloc&) {
        result.errors.push_back({-1, memory_error_message(host.memory_limit)});
        return result;
    } catch (...) {
        result.errors.push_back({-1, runtime_error_message(describe_current_exception())});
        return result;
    }
    if (!parsed.ok()) {
        result.errors = std::move(parsed.errors);
        return result;
    }

    Env& env = *result.env;
    env.set("ver", std::string(VOK_VERSION));
    for (const auto& [name, value] : extra) {
        env.set(name, value);
    }
    env.host = host;
    env.buttons = result.stage;

    try {
        Walk walk{env, result.output, *result.stage, *result.stage, result.moves, result.popups};
        if (host.run_started) {
            host.run_started(RunRecords{env, *result.stage, result.moves, result.popups});
        }
        if (Outcome r = _run_nodes(parsed.tree, walk)) {
            result.errors.push_back({r->line.value_or(-1), r->message});
        }
    } catch (const RunAbort& abort) {
        result.errors.push_back({-1, abort.kind == RunAbort::Kind::interrupt ? std::string("用户中断 (Ctrl+C)")
                                                                           : runtime_error_message(abort.detail)});
    } catch (const std::bad_alloc&) {
        result.errors.push_back({-1, memory_error_message(host.memory_limit)});
    } catch (const std::length_error&) {
        result.errors.push_back({-1, memory_error_message(host.memory_limit)});
    } catch (...) {
        result.errors.push_back({-1, runtime_error_message(describe_current_exception())});
    }
    _collect_stage_events(*result.stage);
    return result;
}

std::optional<Diag> run_handler(const NodeList& body, Env& env, OutputList& output, StageList& objects,
                                StageList* registry, MoveList* moves, PopupList* popups) {
    try {
        if (Outcome r = _run_nodes(body, env, output, objects, registry, moves, popups)) {
            return Diag{r->line.value_or(-1), std::move(r->message)};
        }
        return std::nullopt;
    } catch (const RunAbort& abort) {
        if (abort.kind == RunAbort::Kind::interrupt) {
            return Diag{-1, "用户中断 (Ctrl+C)"};
        }
        return Diag{-1, runtime_error_message(abort.detail)};
    } catch (const std::bad_alloc&) {
        return Diag{-1, memory_error_message(env.host.memory_limit)};
    } catch (const std::length_error&) {
        return Diag{-1, memory_error_message(env.host.memory_limit)};
    } catch (...) {
        return Diag{-1, runtime_error_message(describe_current_exception())};
    }
}

void _collect_stage_events(const StageList& stage) {
    std::lock_guard lock(stage_events_mutex);
    stage_events.clear();
    for (const auto& record : stage) {
        if (!record || record->name.empty()) {
            continue;
        }
        stage_events[{record->name, "click"}] = record->body;
        stage_events[{record->name, "touch"}] = record->touch;
    }
}

ButtonEventResult run_button_event(const std::string& name, const std::string& kind, StageList& stage, Env& env) {
    NodeList body;
    {
        std::lock_guard lock(stage_events_mutex);
        auto it = stage_events.find({name, kind});
        if (it != stage_events.end()) {
            body = it->second;
        }
    }
    ButtonEventResult result;
    if (body.empty()) {
        return result;
    }
    result.error = run_handler(body, env, result.output, stage, &stage, &result.moves, &result.popups);
    return result;
}

std::vector<std::string> get_touch_names(const StageList& stage) {
    std::vector<std::string> names;
    for (const auto& record : stage) {
        if (record && !record->touch.empty() && !record->name.empty()) {
            names.push_back(record->name);
        }
    }
    return names;
}

}  // namespace vok
