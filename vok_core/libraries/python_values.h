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

#include <memory>

#include "libraries/libraries.h"
#include "model/node.h"
#include "model/outcome.h"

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

py::object text_to_py(std::string_view text);
// A Python list or tuple, however deep, becomes a VOK list; a list that contains itself
// is refused. A List view stands for its own VOK list.
Value value_from_py(py::handle object);
LibMapping mapping_from_py(py::handle mapping);

// The life of one executor call, shared by every view the call hands out (see CallViews).
struct CallToken;
using CallTokenPtr = std::shared_ptr<CallToken>;

// The views one executor call hands to a module: the environment, the registry, the move
// and output lists, and everything reached through them (lists, records, host services,
// nodes' lists). They refer to the run's own data, so they work only while the call runs
// and its thread is inside Python: once the call returns, and while it waits on a host
// service, every use raises RuntimeError, whoever kept the view and on whatever thread.
class CallViews {
public:
    CallViews(Env& env, StageList& registry, MoveList& moves, OutputList* output);
    ~CallViews();
    CallViews(const CallViews&) = delete;
    CallViews& operator=(const CallViews&) = delete;

    // The node as a snapshot whose lists are views of this call.
    py::object node(const Node& node) const;

    py::object env, registry, moves, output;  // output is None for a move taken over

private:
    CallTokenPtr token_;
};

}  // namespace vok::pybridge
