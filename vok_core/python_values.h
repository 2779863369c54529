#pragma once
// How the core's data looks from inside a user library module.
//
// A module sees a node as a read-only snapshot (fields by name: node.name or node["name"]),
// and the run's own data through views: the environment as a mutable mapping, the object
// registry as a list of mutable mappings that are the stage object records themselves, the
// move list and the output list as lists it may append to. Values cross faithfully: int,
// float, str and bool by value, a VOK list as a List that holds the very same list, so an
// append made in Python is seen by the program. Every function here needs the GIL.

#include <pybind11/pybind11.h>

#include "libraries.h"
#include "outcome.h"

namespace vok::pybridge {

namespace py = pybind11;

// The Python side of the bridge: the classes modules are handed and the two loaders.
struct Bridge {
    py::object node_class, list_class, env_class, registry_class, record_class, moves_class, output_class;
    py::object mapping_abc;  // collections.abc.Mapping
    py::object load_file;    // (module name, path) -> module, running its code once
    py::object import_lib;   // (name) -> the module lib.<name>
};

// Defines the bridge in the running interpreter; called once, right after it starts.
void install_bridge();
const Bridge& bridge();

py::object text_to_py(const std::string& text);
py::object value_to_py(const Value& value);
Value value_from_py(py::handle object);
py::object node_to_py(const Node& node);
LibMapping mapping_from_py(py::handle mapping);

// The views one executor call hands to a module. They refer to the run's own data by
// reference and are closed when the call ends, so a module that keeps one after its call
// gets an error instead of reaching data that may be gone.
class CallViews {
public:
    CallViews(Env& env, StageList& registry, MoveList& moves, OutputList* output);
    ~CallViews();
    CallViews(const CallViews&) = delete;
    CallViews& operator=(const CallViews&) = delete;

    py::object env, registry, moves, output;  // output is None for a move taken over

private:
    py::object env_ref_, registry_ref_, moves_ref_, output_ref_;
};

}  // namespace vok::pybridge
