// The embedded interpreter: started once, on first use, and then shared by every thread.
// After starting it the GIL is given back, so whichever thread parses or runs next can
// take it; every call into Python holds it for exactly that call.
//
// A registered module is a parser and an executor around its parse_line and execute. A
// Python error in parse_line becomes a C++ exception, which passes the library over for
// that statement; one in execute becomes a std::runtime_error "<Type>: <message>", which
// ends the run as a run-time error.

#include "python_bridge.h"

#include <pybind11/embed.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "libraries.h"
#include "memory.h"
#include "python_values.h"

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

void ensure_interpreter() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (Py_IsInitialized()) {  // a host that embeds Python itself
            py::gil_scoped_acquire gil;
            pybridge::install_bridge();
            return;
        }
        start_interpreter();
        try {
            pybridge::install_bridge();
        } catch (...) {
            PyEval_SaveThread();
            throw;
        }
        PyEval_SaveThread();
    });
}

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

Outcome call_execute(const LoadedModule& m, Node& node, Env& env, StageList& registry, MoveList& moves,
                     OutputList* output) {
    py::gil_scoped_acquire gil;
    try {
        pybridge::CallViews views(env, registry, moves, output);
        py::object n = views.node(node);
        // A move taken over gets the four-argument call, without the output list.
        py::object r = output ? m.execute(n, views.env, views.registry, views.moves, views.output)
                              : m.execute(n, views.env, views.registry, views.moves);
        // What the module holds in Python itself is part of the run, unseen until now.
        check_memory_held();
        return outcome_from_py(r);
    } catch (py::error_already_set& e) {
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
