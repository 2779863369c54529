// The classes a user library module is handed, and the crossing of values between VOK
// and Python. The C++ side binds small reference types (a list, the environment, the
// registry, one record, the move and output lists); the Python side wraps them in the
// collections.abc mixins so modules get the whole mapping and list interface.

#include "python_values.h"

#include <pybind11/eval.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vok::pybridge {
namespace {

// The Python half: thin classes over the bound references, plus the loaders.
constexpr const char* BRIDGE_SOURCE = R"PY(
import importlib
import importlib.util
import operator
import sys
from collections.abc import Mapping, MutableMapping, MutableSequence


class Node(dict):
    """A statement node. Its fields read by name, as node.name or node["name"]; a field
    the node lacks reads as None in the attribute form."""

    __slots__ = ()

    def __getattr__(self, key):
        if key.startswith("__"):
            raise AttributeError(key)
        return self.get(key)

    def __repr__(self):
        return "Node(" + dict.__repr__(self) + ")"


class _Sequence(MutableSequence):
    __slots__ = ("_ref",)

    def __init__(self, ref):
        self._ref = ref

    def __len__(self):
        return self._ref.size()

    def _at(self, i):
        i = operator.index(i)
        n = self._ref.size()
        if i < 0:
            i += n
        if not 0 <= i < n:
            raise IndexError(type(self).__name__ + " index out of range")
        return i

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self._ref.get(j) for j in range(*i.indices(len(self)))]
        return self._ref.get(self._at(i))

    def __setitem__(self, i, value):
        if isinstance(i, slice):
            raise TypeError(type(self).__name__ + " does not support slice assignment")
        self._ref.set(self._at(i), value)

    def __delitem__(self, i):
        if isinstance(i, slice):
            for j in sorted(range(*i.indices(len(self))), reverse=True):
                self._ref.delete(j)
        else:
            self._ref.delete(self._at(i))

    def insert(self, i, value):
        n = len(self)
        i = operator.index(i)
        if i < 0:
            i = max(0, i + n)
        self._ref.insert(min(i, n), value)

    def __eq__(self, other):
        if isinstance(other, (list, tuple, _Sequence)):
            return list(self) == list(other)
        return NotImplemented

    __hash__ = None

    def __repr__(self):
        return repr(list(self))


class List(_Sequence):
    """A VOK list, held by reference: a change made here is a change to the program's list."""

    __slots__ = ()


class Registry(_Sequence):
    """The stage object records that commands search by name, each one a Record."""

    __slots__ = ()


class Moves(_Sequence):
    """The run's move records, as dicts with name, x, y, smooth and, for slides, duration."""

    __slots__ = ()


class Output(_Sequence):
    """The run's output records, as (text, colour) pairs; the colour is 30..37 or None."""

    __slots__ = ()


class _Mapping(MutableMapping):
    __slots__ = ("_ref",)

    def __init__(self, ref):
        self._ref = ref

    def __getitem__(self, key):
        return self._ref.get(key)

    def __setitem__(self, key, value):
        self._ref.set(key, value)

    def __delitem__(self, key):
        self._ref.delete(key)

    def __iter__(self):
        return iter(self._ref.keys())

    def __len__(self):
        return len(self._ref.keys())

    def __contains__(self, key):
        return isinstance(key, str) and self._ref.has(key)

    def __repr__(self):
        return type(self).__name__ + "(" + repr(dict(self)) + ")"


class Env(_Mapping):
    """The program's environment: its variables, plus the system's own entries
    __buttons__ and the host services _print_cb, _input_cb, _key_start_cb,
    _key_read_cb and _key_stop_cb."""

    __slots__ = ()


class Record(_Mapping):
    """One stage object record: name, text, text_kind, x, y, color, image, hidden,
    clickable, body and touch. A change made here is a change to the object itself."""

    __slots__ = ()

    def __eq__(self, other):
        if isinstance(other, Record):
            return self._ref.same(other._ref)
        return NotImplemented

    __hash__ = None


def load_file(module_name, path):
    spec = importlib.util.spec_from_file_location(module_name, path)
    if spec is None or spec.loader is None:
        raise ImportError("cannot load " + path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[module_name] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        sys.modules.pop(module_name, None)
        raise
    return module


def import_lib(name):
    importlib.invalidate_caches()
    return importlib.import_module("lib." + name)
)PY";

// Stays null until install_bridge finishes. value_from_py_at tests it before use, but the record,
// move, list and node converters dereference it directly, so they need the bridge installed first.
Bridge* the_bridge = nullptr;

// ---------------------------------------------------------------------------------------
// Plain values.

constexpr int MAX_NESTING = 200;

// Declared ahead because list_from_py and value_from_py_at call each other once per level of
// nesting.
Value value_from_py_at(py::handle object, int depth);

// Used only in error messages. It gives the Python class name of the offending value, such as
// "dict" or "NoneType".
std::string type_of(py::handle object) { return py::str(py::type::handle_of(object).attr("__name__")); }

// Python's bool is a subclass of int, so PyLong_Check alone would accept True and False. They are
// excluded here so they stay booleans.
bool is_py_int(py::handle object) { return PyLong_Check(object.ptr()) && !PyBool_Check(object.ptr()); }
bool is_py_number(py::handle object) { return is_py_int(object) || PyFloat_Check(object.ptr()); }

// Converts without raising on overflow. PyLong_AsLongLongAndOverflow sets overflow to 1 or -1
// instead. For example, 2**63 gives overflow 1 and a ValueError, while -1 itself comes back as -1
// with no error set.
Int int_from_py(py::handle object) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
    if (overflow != 0) {
        throw py::value_error("integer too large for VOK (64-bit at most)");
    }
    // A result of -1 is ambiguous. Only a pending Python error makes it a failure, and that error
    // is rethrown as it stands.
    if (v == -1 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return static_cast<Int>(v);
}

// Accepts only a real str and converts nothing else. Passing 5 as a name raises TypeError rather
// than yielding "5".
std::string text_from_py(py::handle object, const char* what) {
    if (!PyUnicode_Check(object.ptr())) {
        throw py::type_error(std::string(what) + " must be a str, not " + type_of(object));
    }
    return object.cast<std::string>();
}

// Accepts int or float, but not bool, and reads either one as a C++ double.
double real_from_py(py::handle object, const char* what) {
    if (!is_py_number(object)) {
        throw py::type_error(std::string(what) + " must be an int or a float, not " + type_of(object));
    }
    return py::cast<double>(object);
}

// A plain int is accepted too and read by its truth value. So 0 gives false, and 2 or -1 give
// true. Any other type raises TypeError.
bool truth_from_py(py::handle object, const char* what) {
    if (!PyBool_Check(object.ptr()) && !is_py_int(object)) {
        throw py::type_error(std::string(what) + " must be a bool, not " + type_of(object));
    }
    return PyObject_IsTrue(object.ptr()) == 1;
}

// Each level of nesting adds one to depth, and the top value starts at 0. A list nested more than
// 200 levels deep raises ValueError instead of recursing further. Every item is copied into a
// fresh VOK list.
Value list_from_py(py::handle sequence, int depth) {
    if (depth > MAX_NESTING) {
        throw py::value_error("list nested too deeply for VOK");
    }
    ListPtr list = make_list();
    for (py::handle item : sequence) {
        list->items.push_back(value_from_py_at(item, depth + 1));
    }
    return list;
}

// Shares ownership of the VOK list through ListPtr. A List in Python therefore keeps the list
// alive and sees every change, and unlike the run references it is never closed. Items cross in
// both directions through the full value conversions.
struct ListRef {
    ListPtr list;
    ListItems& items() { return list->items; }
    static py::object to_py(const Value& v) { return value_to_py(v); }
    static Value from_py(py::handle object) { return value_from_py(object); }
};

// The order of checks matters. bool must be tested before int, because True also passes
// PyLong_Check. A bridge List comes back as the very same shared list, not a copy, while a Python
// list or tuple is copied element by element.
Value value_from_py_at(py::handle object, int depth) {
    PyObject* p = object.ptr();
    if (PyBool_Check(p)) {
        return p == Py_True;
    }
    if (PyLong_Check(p)) {
        return int_from_py(object);
    }
    if (PyFloat_Check(p)) {
        return PyFloat_AsDouble(p);
    }
    if (PyUnicode_Check(p)) {
        return object.cast<std::string>();
    }
    if (the_bridge && py::isinstance(object, the_bridge->list_class)) {
        return object.attr("_ref").cast<ListRef&>().list;
    }
    if (PyList_Check(p) || PyTuple_Check(p)) {
        return list_from_py(object, depth);
    }
    throw py::type_error("a VOK value is an int, a float, a str, a bool or a list, not " + type_of(object));
}

// ---------------------------------------------------------------------------------------
// References to the run's data. The environment, registry, move and output references
// borrow lists that live only as long as the call (or the run) does: a closed reference
// refuses every use.

[[noreturn]] void closed() {
    // Raised by open() whenever a reference's pointer has been cleared, which CallViews'
    // destructor does when the call ends.
    throw std::runtime_error("this view of the run's data was only valid during the call it was passed to");
}

// Every access to borrowed run data goes through this check. Once the pointer is null, each
// operation raises instead of touching freed memory.
template <typename T>
T& open(T* p) {
    if (!p) {
        closed();
    }
    return *p;
}

// Declared ahead so StageRef's converters can name them before the record section defines them.
py::object record_to_py(const StageObjectPtr& record);
StageObjectPtr record_from_py(py::handle object);

// Converts a null record pointer to None on the way out. Going in, it accepts either a Record or
// any mapping, through record_from_py.
struct StageRef {
    StageList* list = nullptr;
    StageListPtr keep;  // set when the list is the environment's own, which it then outlives
    StageList& items() { return open(list); }
    static py::object to_py(const StageObjectPtr& r) { return r ? record_to_py(r) : py::none(); }
    static StageObjectPtr from_py(py::handle object) { return record_from_py(object); }
};

// Borrows the run's move list by raw pointer, so it is valid only until the pointer is cleared.
struct MoveRef {
    MoveList* list = nullptr;
    MoveList& items() { return open(list); }
    static py::object to_py(const MoveRecord& m);
    static MoveRecord from_py(py::handle object);
};

// Borrows the output list in the same way. CallViews makes one only when an output list is
// supplied.
struct OutputRef {
    OutputList* list = nullptr;
    OutputList& items() { return open(list); }
    static py::object to_py(const OutputRecord& r);
    static OutputRecord from_py(py::handle object);
};

// Each reference offers the five operations the Python sequence classes are built on;
// the new item is converted first, since converting may run Python code of its own.
template <typename Ref>
void bind_sequence(py::module_& m, const char* name) {
    // Shared bounds check. Python's _Sequence._at has already turned negative indices into
    // positive ones, so only the upper bound is checked here. An index equal to or past the size
    // raises IndexError.
    auto at = [](auto& items, size_t i) -> auto& {
        if (i >= items.size()) {
            throw py::index_error("index out of range");
        }
        return items[i];
    };
    // The Python side's _Sequence is built on exactly these five methods: size, get, set, delete
    // and insert. Slices and negative indices are resolved there before reaching them.
    py::class_<Ref>(m, name)
        .def("size", [](Ref& r) { return r.items().size(); })
        .def("get", [at](Ref& r, size_t i) { return Ref::to_py(at(r.items(), i)); })
        .def("set", [at](Ref& r, size_t i, py::handle value) {
            auto item = Ref::from_py(value);
            at(r.items(), i) = std::move(item);
        })
        .def("delete", [at](Ref& r, size_t i) {
            auto& items = r.items();
            // Called only for its bounds check, so that erase never sees an index past the end.
            at(items, i);
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        })
        .def("insert", [](Ref& r, size_t i, py::handle value) {
            auto item = Ref::from_py(value);
            auto& items = r.items();
            // Clamps the position to the size, so inserting past the end appends. This matches
            // list.insert, where inserting at position 10 in a 3-item list puts the item at
            // position 3.
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(i, items.size())), std::move(item));
        });
}

// ---------------------------------------------------------------------------------------
// Stage object records.

const std::array<std::string, 11> RECORD_KEYS = {"name", "text", "text_kind", "x", "y", "color",
                                                 "image", "hidden", "clickable", "body", "touch"};

// Holds the record by shared pointer, so a Record outlives the call and stays usable. Two Records
// are equal only when they point at the same object.
struct RecordRef {
    StageObjectPtr record;
};

// A coordinate is whole except while the editor animates a slide.
py::object coord_to_py(double v) {
    // Returns whole values as int and anything else as float. For example, 12.0 becomes 12, 12.5
    // stays 12.5, and NaN stays a float. The 9e15 bound sits below 2**53, so the conversion to
    // long long is exact.
    if (std::isfinite(v) && std::trunc(v) == v && std::abs(v) < 9e15) {
        return py::int_(static_cast<long long>(v));
    }
    return py::float_(v);
}

// Returns a tuple, so a library cannot add or remove statements through it. Each statement is a
// Node snapshot, and null entries become None.
py::object nodes_to_py(const NodeList& nodes) {
    py::tuple out(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        out[i] = nodes[i] ? node_to_py(*nodes[i]) : py::none();
    }
    return out;
}

// Unknown keys raise KeyError, which lets Mapping.get and the in test behave as they do on a dict.
// An absent image reads as None.
py::object record_get(const StageObject& r, const std::string& key) {
    if (key == "name") { return text_to_py(r.name); }
    if (key == "text") { return text_to_py(r.text); }
    if (key == "text_kind") { return text_to_py(r.text_kind); }
    if (key == "x") { return coord_to_py(r.x); }
    if (key == "y") { return coord_to_py(r.y); }
    if (key == "color") { return py::int_(r.color); }
    if (key == "image") { return r.image ? text_to_py(*r.image) : py::none(); }
    if (key == "hidden") { return py::bool_(r.hidden); }
    if (key == "clickable") { return py::bool_(r.clickable); }
    if (key == "body") { return nodes_to_py(r.body); }
    if (key == "touch") { return nodes_to_py(r.touch); }
    throw py::key_error(key);
}

// Only a non-bool int is accepted. It must also fit the range of a C int, so 2**40 raises
// ValueError. No narrower palette range is checked here.
int color_from_py(py::handle value) {
    if (!is_py_int(value)) {
        throw py::type_error("color must be an int, not " + type_of(value));
    }
    const Int code = int_from_py(value);
    if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max()) {
        throw py::value_error("color out of range");
    }
    return static_cast<int>(code);
}

// Each field checks its own type. Setting image to None clears it, and body and touch are
// read-only. A field name outside RECORD_KEYS raises KeyError.
void record_set(StageObject& r, const std::string& key, py::handle value) {
    if (key == "name") { r.name = text_from_py(value, "name"); }
    else if (key == "text") { r.text = text_from_py(value, "text"); }
    else if (key == "text_kind") { r.text_kind = text_from_py(value, "text_kind"); }
    else if (key == "x") { r.x = real_from_py(value, "x"); }
    else if (key == "y") { r.y = real_from_py(value, "y"); }
    else if (key == "color") { r.color = color_from_py(value); }
    else if (key == "image") { r.image = value.is_none() ? std::nullopt : std::optional(text_from_py(value, "image")); }
    else if (key == "hidden") { r.hidden = truth_from_py(value, "hidden"); }
    else if (key == "clickable") { r.clickable = truth_from_py(value, "clickable"); }
    else if (key == "body" || key == "touch") {
        throw py::type_error("the " + key + " of a stage object cannot be changed by a library");
    } else {
        throw py::key_error("a stage object record has no field '" + key + "'");
    }
}

// Wraps the shared record in the Python Record class, so changes made in Python reach the stage
// object itself.
py::object record_to_py(const StageObjectPtr& record) {
    return the_bridge->record_class(py::cast(RecordRef{record}));
}

// A Record stays the same record; any other mapping makes a new one from the defaults.
StageObjectPtr record_from_py(py::handle object) {
    if (py::isinstance(object, the_bridge->record_class)) {
        return object.attr("_ref").cast<RecordRef&>().record;
    }
    if (!py::isinstance(object, the_bridge->mapping_abc)) {
        throw py::type_error("a stage object record is a mapping, not " + type_of(object));
    }
    auto record = std::make_shared<StageObject>();
    for (auto item : object.attr("items")()) {
        auto pair = py::reinterpret_borrow<py::tuple>(item);
        record_set(*record, text_from_py(pair[0], "a record field name"), pair[1]);
    }
    return record;
}

// The key set is fixed, so has and keys never look at the record itself. same compares pointers,
// and Record.__eq__ relies on it.
void bind_record(py::module_& m) {
    py::class_<RecordRef>(m, "_RecordRef")
        .def("get", [](RecordRef& r, const std::string& key) { return record_get(*r.record, key); })
        .def("set", [](RecordRef& r, const std::string& key, py::handle v) { record_set(*r.record, key, v); })
        .def("delete", [](RecordRef&, const std::string&) {
            throw py::type_error("the fields of a stage object record cannot be removed");
        })
        .def("keys", [](RecordRef&) {
            py::list keys;
            for (const auto& k : RECORD_KEYS) {
                keys.append(py::str(k));
            }
            return keys;
        })
        .def("has", [](RecordRef&, const std::string& key) {
            return std::find(RECORD_KEYS.begin(), RECORD_KEYS.end(), key) != RECORD_KEYS.end();
        })
        .def("same", [](RecordRef& a, RecordRef& b) { return a.record == b.record; });
}

// ---------------------------------------------------------------------------------------
// Move and output records.

py::object MoveRef::to_py(const MoveRecord& m) {
    // The duration key appears only when has_duration is set. Its value is then a float, or None
    // when no duration was given. x and y are always whole ints.
    py::dict d;
    d["name"] = text_to_py(m.name);
    d["x"] = py::int_(m.x);
    d["y"] = py::int_(m.y);
    d["smooth"] = py::bool_(m.smooth);
    if (m.has_duration) {
        d["duration"] = m.duration ? py::object(py::float_(*m.duration)) : py::none();
    }
    return d;
}

// Truncates toward zero, so 3.7 gives 3 and -3.7 gives -3. Infinite, NaN and magnitudes above 9e15
// raise ValueError.
Int whole_coord_from_py(py::handle value, const char* what) {
    const double v = real_from_py(value, what);
    if (!std::isfinite(v) || std::abs(v) > 9e15) {
        throw py::value_error(std::string(what) + " out of range");
    }
    return static_cast<Int>(std::trunc(v));
}

// Reads fields through the mapping's get, so a missing key reads as None. name is required, and
// None fails the str check. A missing or None x, y or smooth keeps the MoveRecord's default.
MoveRecord MoveRef::from_py(py::handle object) {
    if (!py::isinstance(object, the_bridge->mapping_abc)) {
        throw py::type_error("a move record is a dict with name, x, y, smooth and duration, not " + type_of(object));
    }
    auto get = [&object](const char* key) -> py::object {
        return object.attr("get")(key);
    };
    MoveRecord m;
    m.name = text_from_py(get("name"), "a move record's name");
    if (py::object x = get("x"); !x.is_none()) { m.x = whole_coord_from_py(x, "x"); }
    if (py::object y = get("y"); !y.is_none()) { m.y = whole_coord_from_py(y, "y"); }
    if (py::object s = get("smooth"); !s.is_none()) { m.smooth = truth_from_py(s, "smooth"); }
    // Uses contains rather than get so that an absent duration differs from an explicit None. The
    // key alone sets has_duration, which lets the dict from to_py round-trip unchanged.
    if (object.contains("duration")) {
        m.has_duration = true;
        if (py::object d = get("duration"); !d.is_none()) {
            m.duration = real_from_py(d, "duration");
        }
    }
    return m;
}

// A colour of None stands for the default colour.
py::object OutputRef::to_py(const OutputRecord& r) {
    return py::make_tuple(text_to_py(r.text), r.color ? py::object(py::int_(*r.color)) : py::none());
}

// (text, colour), or a bare text in the default colour.
OutputRecord OutputRef::from_py(py::handle object) {
    if (PyUnicode_Check(object.ptr())) {
        return {object.cast<std::string>(), std::nullopt};
    }
    if (!(PyTuple_Check(object.ptr()) || PyList_Check(object.ptr())) || py::len(object) != 2) {
        throw py::type_error("an output record is a (text, colour) pair, not " + type_of(object));
    }
    OutputRecord r{text_from_py(object[py::int_(0)], "an output record's text"), std::nullopt};
    py::object color = object[py::int_(1)];
    if (!color.is_none()) {
        r.color = color_from_py(color);
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// The environment: its variables, plus the object list and the host services read-only.

const std::array<std::string, 8> SYSTEM_ENTRIES = {"__buttons__",   "__funcs__",    "_print_cb",   "_input_cb",
                                                   "_key_start_cb", "_key_read_cb", "_key_stop_cb", "_music_cb"};

// A linear search over the eight names, done on every environment get, set, delete and has.
bool is_system_entry(const std::string& key) {
    return std::find(SYSTEM_ENTRIES.begin(), SYSTEM_ENTRIES.end(), key) != SYSTEM_ENTRIES.end();
}

// Borrows the environment by raw pointer, and CallViews' destructor clears it.
struct EnvRef {
    Env* env = nullptr;
    Env& get() { return open(env); }
};

// A host service called from Python lets other threads into the interpreter while it
// waits: an input dialog answered on the window thread must not find the GIL taken.
template <typename Fn, typename... Extra>
py::object host_service(Fn fn, const Extra&... extra) {
    return py::cpp_function(std::move(fn), extra...);
}

// Returns an empty py::object, which tests false, when the entry's service or list is not set.
// Callers use that to tell absent from present. The __buttons__ Registry holds the list through
// keep and is not among the references CallViews closes.
py::object system_entry(Env& env, const std::string& key) {
    const HostCallbacks& host = env.host;
    if (key == "__buttons__" && env.buttons) {
        return the_bridge->registry_class(py::cast(StageRef{env.buttons.get(), env.buttons}));
    }
    if (key == "_print_cb" && host.print) {
        return host_service([cb = host.print](const std::string& text, py::object color) {
            // The colour is converted while the GIL is still held, because color_from_py reads a
            // Python object. The lock is released only afterwards.
            std::optional<int> code;
            if (!color.is_none()) {
                code = color_from_py(color);
            }
            py::gil_scoped_release release;
            cb(text, code);
        }, py::arg("text"), py::arg("color") = py::none());
    }
    if (key == "_input_cb" && host.input) {
        return host_service([cb = host.input](const std::string& prompt) {
            py::gil_scoped_release release;
            return cb(prompt);
        });
    }
    if (key == "_key_read_cb" && host.key_read) {
        return host_service([cb = host.key_read]() {
            py::gil_scoped_release release;
            return cb();
        });
    }
    // key_start and key_stop have the same no-argument shape, so one branch serves both, chosen by
    // pointer.
    const std::function<void()>* plain = key == "_key_start_cb" ? &host.key_start
                                         : key == "_key_stop_cb" ? &host.key_stop
                                                                 : nullptr;
    if (plain && *plain) {
        return host_service([cb = *plain]() {
            py::gil_scoped_release release;
            cb();
        });
    }
    return py::object();
}

// System names never fall through to the variables. Asking for one whose service is absent raises
// KeyError, just as an unknown variable does.
py::object env_get(EnvRef& ref, const std::string& key) {
    Env& env = ref.get();
    if (is_system_entry(key)) {
        if (py::object entry = system_entry(env, key)) {
            return entry;
        }
        throw py::key_error(key);
    }
    const Value* v = env.find(key);
    if (!v) {
        throw py::key_error(key);
    }
    return value_to_py(*v);
}

// Lists the variables sorted by name, followed by the present system entries in their fixed order.
// For example, variables b and a with only a print service give ["a", "b", "_print_cb"].
py::list env_keys(EnvRef& ref) {
    Env& env = ref.get();
    std::vector<std::string> names;
    for (const auto& [name, value] : env.vars) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : SYSTEM_ENTRIES) {
        if (system_entry(env, name)) {
            names.push_back(name);
        }
    }
    py::list keys;
    for (const auto& name : names) {
        keys.append(text_to_py(name));
    }
    return keys;
}

// Shared by set and delete, so that no library can replace or remove a host service or the object
// list.
void refuse_system_entry(const std::string& key) {
    if (is_system_entry(key)) {
        throw py::type_error("'" + key + "' is kept by the system and cannot be changed by a library");
    }
}

// set converts the value before touching the environment, so a failed conversion changes nothing.
// delete removes only from vars and raises KeyError when the name is not there.
void bind_env(py::module_& m) {
    py::class_<EnvRef>(m, "_EnvRef")
        .def("get", &env_get)
        .def("set", [](EnvRef& ref, const std::string& key, py::handle value) {
            refuse_system_entry(key);
            Value v = value_from_py(value);
            ref.get().set(key, std::move(v));
        })
        .def("delete", [](EnvRef& ref, const std::string& key) {
            refuse_system_entry(key);
            if (ref.get().vars.erase(key) == 0) {
                throw py::key_error(key);
            }
        })
        .def("keys", &env_keys)
        .def("has", [](EnvRef& ref, const std::string& key) {
            Env& env = ref.get();
            return is_system_entry(key) ? static_cast<bool>(system_entry(env, key)) : env.find(key) != nullptr;
        });
}

// ---------------------------------------------------------------------------------------
// Nodes: a snapshot of the fields that are set, core fields first.

template <typename Field, typename Convert>
void put(py::dict& d, const char* key, const Field& field, Convert convert) {
    if (field) {
        d[key] = convert(*field);
    }
}

// Pairs each key with its field so that one loop covers every text field. The dict's key order
// follows this table.
void put_texts(py::dict& d, const Node& n) {
    const std::pair<const char*, const Boxed<std::string>*> texts[] = {
        {"name", &n.name},     {"text", &n.text},         {"ref", &n.ref},       {"condition", &n.condition},
        {"count_ref", &n.count_ref}, {"sub", &n.sub},     {"item", &n.item},     {"target", &n.target},
        {"lib", &n.lib},       {"axis", &n.axis},         {"lib_name", &n.lib_name}, {"prompt", &n.prompt},
        {"action", &n.action}, {"file", &n.file},         {"text_kind", &n.text_kind}, {"image", &n.image},
        {"lo", &n.lo},         {"hi", &n.hi},
    };
    for (const auto& [key, field] : texts) {
        put(d, key, *field, text_to_py);
    }
}

// value, x and y are full VOK values. The remaining fields are fixed bool, int or real types, and
// params becomes a list of str.
void put_scalars(py::dict& d, const Node& n) {
    auto as_bool = [](bool b) { return py::bool_(b); };
    auto as_int = [](Int i) { return py::int_(i); };
    auto as_real = [](double r) { return py::float_(r); };
    put(d, "value", n.value, value_to_py);
    put(d, "x", n.x, value_to_py);
    put(d, "y", n.y, value_to_py);
    put(d, "str_mode", n.str_mode, as_bool);
    put(d, "smooth", n.smooth, as_bool);
    put(d, "consumed", n.consumed, as_bool);
    put(d, "hidden", n.hidden, as_bool);
    put(d, "clickable", n.clickable, as_bool);
    put(d, "list_index", n.list_index, as_int);
    put(d, "color", n.color, as_int);
    put(d, "count", n.count, as_int);
    put(d, "index", n.index, as_int);
    put(d, "delta", n.delta, as_int);
    put(d, "seconds", n.seconds, as_real);
    put(d, "duration", n.duration, as_real);
    if (n.params) {
        py::list params;
        for (const auto& p : *n.params) {
            params.append(text_to_py(p));
        }
        d["params"] = params;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------

py::object text_to_py(const std::string& text) {
    // Invalid UTF-8 bytes become U+FFFD instead of raising. reinterpret_steal takes over the new
    // reference that PyUnicode_DecodeUTF8 returns.
    PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (!s) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(s);
}

// A list is wrapped with the same ListPtr, so Python code that changes it changes the program's
// value. The four scalar kinds are copied.
py::object value_to_py(const Value& value) {
    if (const auto* i = std::get_if<Int>(&value)) {
        return py::int_(*i);
    }
    if (const auto* r = std::get_if<double>(&value)) {
        return py::float_(*r);
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        return text_to_py(*s);
    }
    if (const auto* l = std::get_if<ListPtr>(&value)) {
        return the_bridge->list_class(py::cast(ListRef{*l}));
    }
    return py::bool_(std::get<bool>(value));
}

// Top-level entry point, which starts the nesting count at zero.
Value value_from_py(py::handle object) { return value_from_py_at(object, 0); }

// Builds a snapshot, so editing the Node does not change the statement. Keys are written in order:
// type and line, then the text fields, the scalars, and finally lib_fields. A lib field with the
// same name as an earlier key replaces it.
py::object node_to_py(const Node& node) {
    py::dict d;
    d["type"] = text_to_py(node.type_name());
    d["line"] = py::int_(node.line);
    put_texts(d, node);
    put_scalars(d, node);
    for (const auto& [key, value] : node.lib_fields) {
        d[text_to_py(key)] = value_to_py(value);
    }
    return the_bridge->node_class(d);
}

// A parser's mapping: text keys; entries that are None are left out, as absent fields.
LibMapping mapping_from_py(py::handle mapping) {
    LibMapping out;
    for (auto item : mapping.attr("items")()) {
        auto pair = py::reinterpret_borrow<py::tuple>(item);
        const std::string key = text_from_py(pair[0], "a node field name");
        if (!pair[1].is_none()) {
            out[key] = value_from_py(pair[1]);
        }
    }
    return out;
}

// Creates the bound references first, then wraps them in the Python classes. The raw references
// are kept as members so the destructor can close them. Without an output list, output is None.
CallViews::CallViews(Env& e, StageList& registry_list, MoveList& move_list, OutputList* output_list)
    : env_ref_(py::cast(EnvRef{&e})),
      registry_ref_(py::cast(StageRef{&registry_list, nullptr})),
      moves_ref_(py::cast(MoveRef{&move_list})),
      output_ref_(output_list ? py::cast(OutputRef{output_list}) : py::none()) {
    const Bridge& b = bridge();
    env = b.env_class(env_ref_);
    registry = b.registry_class(registry_ref_);
    moves = b.moves_class(moves_ref_);
    output = output_list ? b.output_class(output_ref_) : py::none();
}

// Clears each borrowed pointer. Any Env, Registry, Moves or Output a library kept after the call
// then raises through closed(). Records and Lists hold shared pointers and stay usable.
CallViews::~CallViews() {
    env_ref_.cast<EnvRef&>().env = nullptr;
    registry_ref_.cast<StageRef&>().list = nullptr;
    moves_ref_.cast<MoveRef&>().list = nullptr;
    if (!output_ref_.is_none()) {
        output_ref_.cast<OutputRef&>().list = nullptr;
    }
}

// Binds the C++ reference types before anything can py::cast them, then runs the Python source in
// the module's namespace. the_bridge is set only at the end, so if exec fails it stays null and
// bridge() reports the bridge as not installed.
void install_bridge() {
    py::module_ m = py::reinterpret_steal<py::module_>(PyModule_New("vok_bridge"));
    bind_sequence<ListRef>(m, "_ListRef");
    bind_sequence<StageRef>(m, "_StageRef");
    bind_sequence<MoveRef>(m, "_MoveRef");
    bind_sequence<OutputRef>(m, "_OutputRef");
    bind_record(m);
    bind_env(m);
    py::exec(BRIDGE_SOURCE, m.attr("__dict__"));

    auto* b = new Bridge;  // lives as long as the interpreter, which is never finalised
    b->node_class = m.attr("Node");
    b->list_class = m.attr("List");
    b->env_class = m.attr("Env");
    b->registry_class = m.attr("Registry");
    b->record_class = m.attr("Record");
    b->moves_class = m.attr("Moves");
    b->output_class = m.attr("Output");
    b->mapping_abc = m.attr("Mapping");
    b->load_file = m.attr("load_file");
    b->import_lib = m.attr("import_lib");
    the_bridge = b;
}

// The checked accessor for code outside this file. The converters inside use the_bridge directly.
const Bridge& bridge() {
    if (!the_bridge) {
        throw std::logic_error("the Python bridge is not installed");
    }
    return *the_bridge;
}

}  // namespace vok::pybridge
