// The embedded interpreter: started once, on first use, and then shared by every thread.
// After starting it the GIL is given back, so whichever thread parses or runs next can
// take it; every call into Python holds it for exactly that call.
//
// A registered module is a parser and an executor around its parse_line and execute. A
// Python error in parse_line becomes a C++ exception, which passes the library over for
// that statement; one in execute becomes a std::runtime_error "<Type>: <message>", which
// ends the run as a run-time error.
//
// Library code shares the process with the host, so the calls that would end the process
// (os._exit, os.abort, the exec family) raise SystemExit instead: a library that calls them
// fails like any other, and the console host still writes its report, the editor still asks
// before it closes. And a run's stop flag reaches library code: while an execute runs, a
// watcher thread makes it raise KeyboardInterrupt once the host sets the flag, and the run
// then ends as a user interrupt.

#include "libraries/python_bridge.h"

#include <pybind11/embed.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/executor.h"
#include "libraries/libraries.h"
#include "model/memory.h"
#include "process_guard_script.h"
#include "libraries/python_values.h"

namespace vok {
namespace {

namespace py = pybind11;
using pybridge::bridge;

// Python's own configuration, minus what belongs to the host: no signal handlers (the
// console host has its own Ctrl+C), no user site folder; texts and files are UTF-8.
void start_interpreter() {
    PyPreConfig pre;
    PyPreConfig_InitIsolatedConfig(&pre);
    pre.utf8_mode = 1;
    if (PyStatus status = Py_PreInitialize(&pre); PyStatus_Exception(status)) {
        throw std::runtime_error(status.err_msg ? status.err_msg : "cannot prepare the Python interpreter");
    }
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.isolated = 0;
    config.use_environment = 1;
    config.install_signal_handlers = 0;
    py::initialize_interpreter(&config, 0, nullptr, false);
}

// The calls that would end the whole process raise SystemExit instead (process_guard.py).
void install_process_guard() { py::exec(scripts::PROCESS_GUARD_SCRIPT, py::dict()); }

void ensure_interpreter() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (Py_IsInitialized()) {  // a host that embeds Python itself
            py::gil_scoped_acquire gil;
            pybridge::install_bridge();
            install_process_guard();
            return;
        }
        start_interpreter();
        try {
            pybridge::install_bridge();
            install_process_guard();
        } catch (...) {
            PyEval_SaveThread();
            throw;
        }
        PyEval_SaveThread();
    });
}

// ---------------------------------------------------------------------------------------
// Stopping library code.

// The executes under way whose run has a stop flag, and one thread that looks at those
// flags while there are any. Once an execute's flag is set, the watcher gives that call's
// thread a trace function that raises KeyboardInterrupt at every line Python runs there, so
// the execute ends even when it catches the interrupt in a loop. (The interpreter offers
// setting another thread's trace function only as _PyEval_SetTrace.) A call into C (a long
// sleep, say) ends first, and the trace stops it as soon as Python code runs again.
class StopWatcher {
public:
    struct Call {
        PyThreadState* thread;
        std::shared_ptr<std::atomic<bool>> flag;
        bool stopping = false;
    };
    using CallRef = std::list<Call>::iterator;

    static StopWatcher& instance() {
        // Never destroyed: the watcher thread may still wait on it while the process ends.
        static StopWatcher* watcher = new StopWatcher;
        return *watcher;
    }

    // With the GIL held, on the thread that is about to call into the library.
    CallRef enter(std::shared_ptr<std::atomic<bool>> flag) {
        std::lock_guard lock(_mutex);
        if (!_started) {
            std::thread([this] { watch(); }).detach();
            _started = true;
        }
        _calls.push_front(Call{PyThreadState_Get(), std::move(flag)});
        _wake.notify_one();
        return _calls.begin();
    }

    // With the GIL held, on the same thread, once the call returned: the trace must not
    // stop the next Python code this thread runs.
    void leave(CallRef call) {
        std::lock_guard lock(_mutex);
        if (call->stopping) {
            PyEval_SetTrace(nullptr, nullptr);
        }
        _calls.erase(call);
    }

    static constexpr auto LOOK_EVERY = std::chrono::milliseconds(10);

private:
    static int interrupt_every_line(PyObject*, PyFrameObject*, int, PyObject*) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        return -1;
    }

    bool any_to_stop() const {
        for (const Call& call : _calls) {
            if (!call.stopping && call.flag->load(std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }

    // The GIL comes before the list's lock, as it does for the calls themselves.
    void stop_calls() {
        PyGILState_STATE gil = PyGILState_Ensure();
        {
            std::lock_guard lock(_mutex);
            for (Call& call : _calls) {
                if (!call.stopping && call.flag->load(std::memory_order_relaxed)) {
                    call.stopping = _PyEval_SetTrace(call.thread, interrupt_every_line, nullptr) == 0;
                }
            }
        }
        PyGILState_Release(gil);
    }

    [[noreturn]] void watch() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return !_calls.empty(); });
            if (any_to_stop()) {
                lock.unlock();
                stop_calls();
                lock.lock();
            }
            _wake.wait_for(lock, LOOK_EVERY);
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::list<Call> _calls;
    bool _started = false;
};

// Watches one execute for as long as it runs (with the GIL held at both ends).
class WatchedCall {
public:
    explicit WatchedCall(const std::shared_ptr<std::atomic<bool>>& flag) {
        if (flag) {
            _call = StopWatcher::instance().enter(flag);
        }
    }
    ~WatchedCall() {
        if (_call) {
            StopWatcher::instance().leave(*_call);
        }
    }
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

private:
    std::optional<StopWatcher::CallRef> _call;
};

// What a Python exception says about itself: "<Type>: <message>", or the type alone when
// the message is empty or cannot be written (a list nested too deep to show, say).
std::string describe(py::error_already_set& e) {
    std::string type;
    try {
        type = py::str(e.type().attr("__name__"));
    } catch (...) {
        return "Python error";
    }
    try {
        std::string message = py::str(e.value());
        return message.empty() ? type : type + ": " + message;
    } catch (...) {
        return type;
    }
}

struct LoadedModule {
    py::object module, parse_line, execute;

    ~LoadedModule() {
        py::gil_scoped_acquire gil;
        parse_line = py::object();
        execute = py::object();
        module = py::object();
    }
};
using ModulePtr = std::shared_ptr<LoadedModule>;

py::object function_of(const py::object& module, const char* name) {
    py::object f = py::getattr(module, name, py::none());
    return PyCallable_Check(f.ptr()) ? f : py::object();
}

ModulePtr loaded(py::object module) {
    auto m = std::make_shared<LoadedModule>();
    m->parse_line = function_of(module, "parse_line");
    m->execute = function_of(module, "execute");
    m->module = std::move(module);
    return m;
}

// (result, message): a mapping result takes the statement; the message says why not.
LibParse parse_from_py(const py::object& r) {
    if (!(PyTuple_Check(r.ptr()) || PyList_Check(r.ptr())) || py::len(r) != 2) {
        throw std::runtime_error("parse_line must return a (result, message) pair");
    }
    py::object result = r[py::int_(0)];
    py::object message = r[py::int_(1)];
    LibParse out;
    if (py::isinstance(result, bridge().mapping_abc)) {
        out.mapping = pybridge::mapping_from_py(result);
    }
    if (!message.is_none()) {
        out.message = py::str(message);
    }
    return out;
}

LibParse call_parse_line(const LoadedModule& m, const std::string& text, int line, bool sm) {
    _before_library_code();
    py::gil_scoped_acquire gil;
    try {
        return parse_from_py(m.parse_line(pybridge::text_to_py(text), line, sm));
    } catch (py::error_already_set& e) {
        throw std::runtime_error(describe(e));
    }
}

// Nothing (None, or any false value) is success; a text is a message for the node's
// line; a (line, message) pair keeps its own line; anything else is read as a message.
Outcome outcome_from_py(const py::object& r) {
    const int truth = PyObject_IsTrue(r.ptr());
    if (truth < 0) {
        throw py::error_already_set();
    }
    if (truth == 0) {
        return std::nullopt;
    }
    if ((PyTuple_Check(r.ptr()) || PyList_Check(r.ptr())) && py::len(r) == 2) {
        py::object line = r[py::int_(0)];
        if (PyLong_Check(line.ptr()) && !PyBool_Check(line.ptr())) {
            return Error{line.cast<int>(), py::str(r[py::int_(1)])};
        }
    }
    return Error{std::nullopt, py::str(r)};
}

bool stop_asked(const Env& env) { return env.host.interrupt && env.host.interrupt->load(); }

Outcome call_execute(const LoadedModule& m, Node& node, Env& env, StageList& registry, MoveList& moves,
                     OutputList* output) {
    _before_library_code();
    py::gil_scoped_acquire gil;
    try {
        WatchedCall watched(env.host.interrupt);
        pybridge::CallViews views(env, registry, moves, output);
        py::object n = views.node(node);
        // A move taken over gets the four-argument call, without the output list.
        py::object r = output ? m.execute(n, views.env, views.registry, views.moves, views.output)
                              : m.execute(n, views.env, views.registry, views.moves);
        // What the module holds in Python itself is part of the run, unseen until now.
        check_memory_held();
        return outcome_from_py(r);
    } catch (py::error_already_set& e) {
        // Whatever the library was doing when Stop came, the run ends as stopped.
        if (stop_asked(env)) {
            throw RunAbort{RunAbort::Kind::interrupt, {}};
        }
        // A value past the run's limit (refused as it crossed into the core) or memory
        // Python could not get ends the run with the memory error, like any other growth.
        if (e.matches(PyExc_MemoryError)) {
            throw MemoryExceeded{};
        }
        throw std::runtime_error(describe(e));
    }
}

// Registration takes the registry's lock, so it happens with the GIL given back.
void register_module(const std::string& name, const ModulePtr& m) {
    LibParser parser;
    LibExecutor executor;
    if (m->parse_line) {
        parser = [m](const std::string& text, int line, bool sm) { return call_parse_line(*m, text, line, sm); };
    }
    if (m->execute) {
        executor = [m](Node& node, Env& env, StageList& registry, MoveList& moves, OutputList* output) {
            return call_execute(*m, node, env, registry, moves, output);
        };
    }
    register_lib(name, std::move(parser), std::move(executor), m);
}

template <typename Load>
bool load_and_register(const std::string& name, Load load) {
    ensure_interpreter();
    _before_library_code();
    ModulePtr m;
    {
        py::gil_scoped_acquire gil;
        try {
            m = loaded(load());
        } catch (py::error_already_set&) {
            return false;
        }
    }
    register_module(name, m);
    return true;
}

py::object path_to_py(const std::filesystem::path& path) {
    const std::string& native = path.native();
    PyObject* s = PyUnicode_DecodeFSDefaultAndSize(native.data(), static_cast<Py_ssize_t>(native.size()));
    if (!s) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(s);
}

}  // namespace

bool _load_library_file(const std::string& name, const std::filesystem::path& file) {
    return load_and_register(name, [&] { return bridge().load_file("vok_lib_" + name, path_to_py(file)); });
}

bool _import_library_module(const std::string& name) {
    return load_and_register(name, [&] { return bridge().import_lib(name); });
}

}  // namespace vok
