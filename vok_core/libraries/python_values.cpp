// The classes a user library module is handed, and the crossing of values between VOK
// and Python. The C++ side binds small reference types (a list, the environment, the
// registry, one record, the move and output lists); the Python side wraps them in the
// collections.abc mixins so modules get the whole mapping and list interface.

#include "libraries/python_values.h"

#include <pybind11/eval.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "library_bridge_script.h"
#include "model/memory.h"

namespace vok::pybridge {
namespace {


// Null until install_bridge stores the bridge. Only single_value_from_py checks it; the record,
// move, system-entry and value conversions dereference it directly, so they rely on the bridge
// being installed before any call reaches them.
Bridge* the_bridge = nullptr;

// ---------------------------------------------------------------------------------------
// Plain values.

std::string type_of(py::handle object) { return py::str(py::type::handle_of(object).attr("__name__")); }

// Python's bool is a subclass of int, so PyLong_Check alone would accept True and False; excluding
// them keeps booleans from passing as the integers 1 and 0.
bool is_py_int(py::handle object) { return PyLong_Check(object.ptr()) && !PyBool_Check(object.ptr()); }
bool is_py_number(py::handle object) { return is_py_int(object) || PyFloat_Check(object.ptr()); }

// PyLong_AsLongLongAndOverflow reports a value outside 64 bits through the overflow flag and
// raises nothing. For example, 2**63 sets overflow to 1 and becomes a ValueError here.
Int int_from_py(py::handle object) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
    if (overflow != 0) {
        throw py::value_error("integer too large for VOK (64-bit at most)");
    }
    // A result of -1 is also a genuine value, so only a pending Python error shows that the
    // conversion failed.
    if (v == -1 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return static_cast<Int>(v);
}

// The UTF-8 bytes of a Python text, charged to the run before the core copies them: a
// library may hand over a text of gigabytes, which ends the run instead of filling the
// machine. Its length in characters is charged before Python makes the UTF-8 form, which
// is at least that long.
std::string_view utf8_of(py::handle object) {
    // Every code point takes at least one UTF-8 byte, so the character count is a lower bound that
    // can be charged before Python builds the UTF-8 form. For example, "héllo" charges 5 here and
    // the remaining 1 once its 6 bytes are known.
    const auto characters = static_cast<std::size_t>(PyUnicode_GET_LENGTH(object.ptr()));
    claim_memory(characters);
    Py_ssize_t size = 0;
    // The bytes belong to the Python object, which caches its UTF-8 form. The returned view stays
    // valid only while that object lives, so callers copy it into a std::string or Text.
    const char* bytes = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
    if (bytes == nullptr) {
        throw py::error_already_set();
    }
    claim_memory(static_cast<std::size_t>(size) - characters);
    return {bytes, static_cast<std::size_t>(size)};
}

std::string text_from_py(py::handle object, const char* what) {
    if (!PyUnicode_Check(object.ptr())) {
        throw py::type_error(std::string(what) + " must be a str, not " + type_of(object));
    }
    return std::string(utf8_of(object));
}

// Bools are refused, but ints are accepted and widened to double.
double real_from_py(py::handle object, const char* what) {
    if (!is_py_number(object)) {
        throw py::type_error(std::string(what) + " must be an int or a float, not " + type_of(object));
    }
    return py::cast<double>(object);
}

// Accepts a bool or a plain int, with any nonzero int read as true; for example, 2 becomes true
// and 0 becomes false.
bool truth_from_py(py::handle object, const char* what) {
    if (!PyBool_Check(object.ptr()) && !is_py_int(object)) {
        throw py::type_error(std::string(what) + " must be a bool, not " + type_of(object));
    }
    return PyObject_IsTrue(object.ptr()) == 1;
}

// Output records and stage objects take the eight colour codes and nothing else, so every
// host (the console's escape sequences, the JSON report, the editor's tags) can show them.
int color_from_py(py::handle value) {
    // Bools are refused here as well, so True cannot pass as the code 1.
    if (!is_py_int(value)) {
        throw py::type_error("color must be an int, not " + type_of(value));
    }
    int overflow = 0;
    const long long code = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // An overflowing int fails the same way as one outside 30 to 37; for example, both 38 and
    // 2**70 raise ValueError.
    if (overflow != 0 || code < 30 || code > 37) {
        const std::string shown = py::str(value);
        throw py::value_error("色号 " + shown + " 超出范围（可用 30-37）: color " + shown + " is not one of the codes 30 to 37");
    }
    return static_cast<int>(code);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The life of one call. Only touched with the GIL held, which orders every use of it.

struct CallToken {
    // Set by the CallViews destructor, after which every view and callback holding this token
    // refuses to work.
    bool ended = false;
    int waiting = 0;  // host services running on the call's own thread
    // The thread that made the views. outside_python rests the views only when a host service is
    // called from this thread.
    std::thread::id thread = std::this_thread::get_id();
};

namespace {

// Every view checks this before touching the run's data. It fails when the call has ended, and
// also while the call's own thread sits inside a host service.
void check_open(const CallTokenPtr& token) {
    if (!token || token->ended) {
        throw std::runtime_error("this view of the run's data was only valid during the call it was passed to");
    }
    if (token->waiting > 0) {
        // The host may let other threads at the run's data while it waits (an input
        // dialog lets the stage move), so the views rest until the service returns.
        throw std::runtime_error("this view of the run's data cannot be used while its call waits on the host");
    }
}

// A host service runs with the GIL given back, so other threads can get into Python (an
// input dialog answered on the window thread must not find the GIL taken). Called on the
// call's own thread, it rests the call's views meanwhile.
template <typename Fn>
auto outside_python(const CallTokenPtr& token, Fn fn) {
    // The token is checked first, so a host callback kept past its call, or called from inside
    // another waiting service, fails before anything is released.
    check_open(token);
    struct Waiting {
        CallToken* token;
        explicit Waiting(CallToken* t) : token(t) {
            if (token) {
                ++token->waiting;
            }
        }
        ~Waiting() {
            if (token) {
                --token->waiting;
            }
        }
    } waiting(token->thread == std::this_thread::get_id() ? token.get() : nullptr);
    py::gil_scoped_release release;  // ends first: the count drops with the GIL held again
    return fn();
}

py::object value_to_py(const Value& value, const CallTokenPtr& token);

// ---------------------------------------------------------------------------------------
// VOK lists.

struct ListRef {
    ListPtr list;
    CallTokenPtr token;
    ListItems& items() {
        check_open(token);
        return list->items;
    }
    py::object to_py(const Value& v) const { return value_to_py(v, token); }
    static Value from_py(py::handle object) { return value_from_py(object); }
};

// One value that needs no walk; nothing for a Python list or tuple.
std::optional<Value> single_value_from_py(py::handle object) {
    // Bool is tested before int because bool is an int subclass; in the other order, True would
    // cross as the Int 1.
    PyObject* p = object.ptr();
    if (PyBool_Check(p)) {
        return Value{p == Py_True};
    }
    if (PyLong_Check(p)) {
        return Value{int_from_py(object)};
    }
    if (PyFloat_Check(p)) {
        return Value{PyFloat_AsDouble(p)};
    }
    if (PyUnicode_Check(p)) {
        return Value{Text(utf8_of(object))};
    }
    if (PyList_Check(p) || PyTuple_Check(p)) {
        return std::nullopt;
    }
    // A VOK list view crosses as the same shared list it already wraps, not a copy, once its call
    // is checked to still be open.
    if (the_bridge && py::isinstance(object, the_bridge->list_class)) {
        ListRef& ref = object.attr("_ref").cast<ListRef&>();
        check_open(ref.token);
        return Value{ref.list};
    }
    // Anything else, including None and dict, has no VOK form and raises TypeError.
    throw py::type_error("a VOK value is an int, a float, a str, a bool or a list, not " + type_of(object));
}

// Python lists and tuples become VOK lists with a stack of their own, so nesting of any
// depth costs no native stack. A list met twice becomes one VOK list held twice, as it is
// in Python; a list met again inside itself is refused.
class SequenceWalk {
public:
    // Walks depth-first with an explicit frame stack. A list is recorded as done only when its
    // last item has been taken, and it is then reused wherever it appears again. For example, with
    // a = [1], the list [a, a] gives a top list whose two entries share one VOK list.
    Value run(py::handle root) {
        ListPtr top = enter(root);
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            // A finished frame leaves the open set and enters done_, so later references to the
            // same Python list reuse the VOK list already built.
            if (frame.next == static_cast<size_t>(PyTuple_GET_SIZE(frame.items.ptr()))) {
                open_.erase(frame.key);
                done_.emplace(frame.key, frame.list);
                stack_.pop_back();
                continue;
            }
            // The target list is copied out of the frame first, because enter pushes onto stack_
            // and that can reallocate it.
            const ListPtr into = frame.list;
            py::handle item = PyTuple_GET_ITEM(frame.items.ptr(), static_cast<Py_ssize_t>(frame.next++));
            if (std::optional<Value> v = single_value_from_py(item)) {
                into->items.push_back(std::move(*v));
            } else if (auto seen = done_.find(item.ptr()); seen != done_.end()) {
                into->items.push_back(seen->second);
            } else if (open_.count(item.ptr()) != 0) {
                throw py::value_error("列表装着它自己，不能交给 VOK: a list that contains itself cannot become a VOK value");
            } else {
                into->items.push_back(enter(item));  // `frame` may move now
            }
        }
        return top;
    }

private:
    struct Frame {
        py::tuple items;  // taken once, so Python code run meanwhile cannot change the walk
        ListPtr list;
        size_t next;
        PyObject* key;
    };

    // PySequence_Tuple snapshots any sequence; a failure during iteration surfaces as the pending
    // Python error.
    ListPtr enter(py::handle sequence) {
        PyObject* items = PySequence_Tuple(sequence.ptr());
        if (!items) {
            throw py::error_already_set();
        }
        // The keys of open_ and done_ are raw object addresses. Holding each visited sequence
        // stops a freed list's address from being taken by a new object and mistaken for it during
        // the walk.
        keep_.push_back(py::reinterpret_borrow<py::object>(sequence));  // no address is reused meanwhile
        ListPtr list = make_list();
        open_.insert(sequence.ptr());
        stack_.push_back({py::reinterpret_steal<py::tuple>(items), list, 0, sequence.ptr()});
        return list;
    }

    std::vector<Frame> stack_;
    std::vector<py::object> keep_;
    // The sequences on the current path, which is used to detect self-containment.
    std::unordered_set<PyObject*> open_;
    // Finished sequences and the VOK lists built from them, which lets shared sublists stay
    // shared.
    std::unordered_map<PyObject*, ListPtr> done_;
};

// ---------------------------------------------------------------------------------------
// References to the run's data: each holds the token of the call that made it.

py::object record_to_py(const StageObjectPtr& record, const CallTokenPtr& token);
StageObjectPtr record_from_py(py::handle object);

struct StageRef {
    // Not owned. For the registry view, it points at the run's list, which the caller keeps alive
    // for the call.
    StageList* list = nullptr;
    StageListPtr keep;  // set when the list is the environment's own, which it then outlives
    CallTokenPtr token;
    StageList& items() {
        check_open(token);
        return *list;
    }
    // An empty record pointer in the list shows as None in Python.
    py::object to_py(const StageObjectPtr& r) const { return r ? record_to_py(r, token) : py::none(); }
    static StageObjectPtr from_py(py::handle object) { return record_from_py(object); }
};

struct MoveRef {
    MoveList* list = nullptr;
    CallTokenPtr token;
    MoveList& items() {
        check_open(token);
        return *list;
    }
    py::object to_py(const MoveRecord& m) const;
    static MoveRecord from_py(py::handle object);
};

struct OutputRef {
    OutputList* list = nullptr;
    CallTokenPtr token;
    OutputList& items() {
        check_open(token);
        return *list;
    }
    py::object to_py(const OutputRecord& r) const;
    static OutputRecord from_py(py::handle object);
};

// Each reference offers the five operations the Python sequence classes are built on;
// the new item is converted first, since converting may run Python code of its own.
template <typename Ref>
py::class_<Ref> bind_sequence(py::module_& m, const char* name) {
    // Bounds check shared by get, set and delete; an index at or past the end raises IndexError.
    auto at = [](auto& items, size_t i) -> auto& {
        if (i >= items.size()) {
            throw py::index_error("index out of range");
        }
        return items[i];
    };
    return py::class_<Ref>(m, name)
        .def("size", [](Ref& r) { return r.items().size(); })
        .def("get", [at](Ref& r, size_t i) { return r.to_py(at(r.items(), i)); })
        .def("set", [at](Ref& r, size_t i, py::handle value) {
            // The new value is converted before items() is fetched, so any Python code run by the
            // conversion cannot invalidate a reference already taken into the list.
            auto item = Ref::from_py(value);
            at(r.items(), i) = std::move(item);
        })
        .def("delete", [at](Ref& r, size_t i) {
            auto& items = r.items();
            // The index is validated before erase, since erasing at or past the end would not be
            // checked.
            at(items, i);
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        })
        .def("insert", [](Ref& r, size_t i, py::handle value) {
            auto item = Ref::from_py(value);
            auto& items = r.items();
            // Like Python's list.insert, an index past the end appends; for example, inserting at
            // 10 into three items puts the item at position 3.
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(i, items.size())), std::move(item));
        });
}

// ---------------------------------------------------------------------------------------
// Stage object records.

const std::array<std::string, 11> RECORD_KEYS = {"name", "text", "text_kind", "x", "y", "color",
                                                 "image", "hidden", "clickable", "body", "touch"};

struct RecordRef {
    StageObjectPtr record;
    CallTokenPtr token;
    StageObject& get() {
        check_open(token);
        return *record;
    }
};

py::object node_to_py(const Node& node, const CallTokenPtr& token);

// A coordinate is whole except while the editor animates a slide.
py::object coord_to_py(double v) {
    // Whole finite values show as int and everything else as float; for example, 12.0 gives 12,
    // while 12.5 and inf stay floats. The 9e15 bound stays below 2**53, where every whole double
    // is still exact.
    if (std::isfinite(v) && std::trunc(v) == v && std::abs(v) < 9e15) {
        return py::int_(static_cast<long long>(v));
    }
    return py::float_(v);
}

py::object nodes_to_py(const NodeList& nodes, const CallTokenPtr& token) {
    // A tuple, so a library cannot change a record's body or touch list through this snapshot; an
    // empty node pointer shows as None.
    py::tuple out(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        out[i] = nodes[i] ? node_to_py(*nodes[i], token) : py::none();
    }
    return out;
}

// Reads one field at the time of the call. The record itself is shared, so two reads may differ if
// the run changes it in between.
py::object record_get(const StageObject& r, const std::string& key, const CallTokenPtr& token) {
    if (key == "name") { return text_to_py(r.name); }
    if (key == "text") { return text_to_py(r.text); }
    if (key == "text_kind") { return text_to_py(r.text_kind); }
    if (key == "x") { return coord_to_py(r.x); }
    if (key == "y") { return coord_to_py(r.y); }
    if (key == "color") { return py::int_(r.color); }
    if (key == "image") { return r.image ? text_to_py(*r.image) : py::none(); }
    if (key == "hidden") { return py::bool_(r.hidden); }
    if (key == "clickable") { return py::bool_(r.clickable); }
    if (key == "body") { return nodes_to_py(r.body, token); }
    if (key == "touch") { return nodes_to_py(r.touch, token); }
    throw py::key_error(key);
}

// Every field is type-checked on the way in. Body and touch are read-only to libraries, and an
// unknown name raises KeyError.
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

py::object record_to_py(const StageObjectPtr& record, const CallTokenPtr& token) {
    return the_bridge->record_class(py::cast(RecordRef{record, token}));
}

// A Record stays the same record; any other mapping makes a new one from the defaults.
StageObjectPtr record_from_py(py::handle object) {
    // A Record view gives back the very StageObject it wraps, so putting it into another list
    // shares that object rather than copying it.
    if (py::isinstance(object, the_bridge->record_class)) {
        RecordRef& ref = object.attr("_ref").cast<RecordRef&>();
        check_open(ref.token);
        return ref.record;
    }
    if (!py::isinstance(object, the_bridge->mapping_abc)) {
        throw py::type_error("a stage object record is a mapping, not " + type_of(object));
    }
    // Fields the mapping leaves out keep StageObject's defaults. Each field goes through
    // record_set, so a mapping that names body or touch is refused.
    auto record = std::make_shared<StageObject>();
    for (auto item : object.attr("items")()) {
        auto pair = py::reinterpret_borrow<py::tuple>(item);
        record_set(*record, text_from_py(pair[0], "a record field name"), pair[1]);
    }
    return record;
}

py::list record_keys(RecordRef& r) {
    // Called only for its check that the call is still open; the key list itself is fixed.
    r.get();
    py::list keys;
    for (const auto& k : RECORD_KEYS) {
        keys.append(py::str(k));
    }
    return keys;
}

void bind_record(py::module_& m) {
    py::class_<RecordRef>(m, "_RecordRef")
        .def("get", [](RecordRef& r, const std::string& key) { return record_get(r.get(), key, r.token); })
        .def("set", [](RecordRef& r, const std::string& key, py::handle v) { record_set(r.get(), key, v); })
        .def("delete", [](RecordRef& r, const std::string&) {
            // Checks the call first, so a view used after its call reports that before the
            // refusal.
            r.get();
            throw py::type_error("the fields of a stage object record cannot be removed");
        })
        .def("keys", &record_keys)
        .def("has", [](RecordRef& r, const std::string& key) {
            r.get();
            return std::find(RECORD_KEYS.begin(), RECORD_KEYS.end(), key) != RECORD_KEYS.end();
        })
        .def("same", [](RecordRef& a, RecordRef& b) { return a.record == b.record; });
}

// ---------------------------------------------------------------------------------------
// Move and output records.

py::object MoveRef::to_py(const MoveRecord& m) const {
    // A plain dict copy. Editing it changes nothing in the move list unless it is stored back
    // through set or insert.
    py::dict d;
    d["name"] = text_to_py(m.name);
    d["x"] = py::int_(m.x);
    d["y"] = py::int_(m.y);
    d["smooth"] = py::bool_(m.smooth);
    // The duration key appears only when the move carries one; a duration that was given as None
    // shows as None.
    if (m.has_duration) {
        d["duration"] = m.duration ? py::object(py::float_(*m.duration)) : py::none();
    }
    return d;
}

// Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3. NaN, infinities and magnitudes past
// 9e15 are refused before the cast to Int.
Int whole_coord_from_py(py::handle value, const char* what) {
    const double v = real_from_py(value, what);
    if (!std::isfinite(v) || std::abs(v) > 9e15) {
        throw py::value_error(std::string(what) + " out of range");
    }
    return static_cast<Int>(std::trunc(v));
}

MoveRecord MoveRef::from_py(py::handle object) {
    if (!py::isinstance(object, the_bridge->mapping_abc)) {
        throw py::type_error("a move record is a dict with name, x, y, smooth and duration, not " + type_of(object));
    }
    // Uses the mapping's own get, so a missing key reads as None and leaves the MoveRecord
    // default. A missing name, however, fails the text check.
    auto get = [&object](const char* key) -> py::object {
        return object.attr("get")(key);
    };
    MoveRecord m;
    m.name = text_from_py(get("name"), "a move record's name");
    if (py::object x = get("x"); !x.is_none()) { m.x = whole_coord_from_py(x, "x"); }
    if (py::object y = get("y"); !y.is_none()) { m.y = whole_coord_from_py(y, "y"); }
    if (py::object s = get("smooth"); !s.is_none()) { m.smooth = truth_from_py(s, "smooth"); }
    // Tracks presence separately from value: a duration key that holds None sets has_duration with
    // no duration, which to_py shows again as None.
    if (object.contains("duration")) {
        m.has_duration = true;
        if (py::object d = get("duration"); !d.is_none()) {
            m.duration = real_from_py(d, "duration");
        }
    }
    return m;
}

py::object OutputRef::to_py(const OutputRecord& r) const {
    // Gives a (text, colour) tuple, with None for the default colour.
    return py::make_tuple(text_to_py(r.text), r.color ? py::object(py::int_(*r.color)) : py::none());
}

// (text, colour), or a bare text in the default colour.
OutputRecord OutputRef::from_py(py::handle object) {
    // A bare str is an output in the default colour.
    if (PyUnicode_Check(object.ptr())) {
        return {std::string(utf8_of(object)), std::nullopt};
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

// Entries in this table cannot be set or deleted. Those with no case in system_entry (__funcs__
// and _music_cb) also read as absent.
bool is_system_entry(const std::string& key) {
    return std::find(SYSTEM_ENTRIES.begin(), SYSTEM_ENTRIES.end(), key) != SYSTEM_ENTRIES.end();
}

struct EnvRef {
    Env* env = nullptr;
    CallTokenPtr token;
    Env& get() {
        check_open(token);
        return *env;
    }
};

// Builds a system entry on each lookup. An empty object means the entry is not available to this
// run, and callers test it as false. Each callback captures the call's token, so a callback kept
// after its call fails in check_open.
py::object system_entry(Env& env, const std::string& key, const CallTokenPtr& token) {
    const HostCallbacks& host = env.host;
    if (key == "__buttons__" && env.buttons) {
        // The buttons view holds the environment's shared list, so the view keeps that list alive.
        return the_bridge->registry_class(py::cast(StageRef{env.buttons.get(), env.buttons, token}));
    }
    if (key == "_print_cb" && host.print) {
        return py::cpp_function([token, cb = host.print](const std::string& text, py::object color) {
            std::optional<int> code;
            if (!color.is_none()) {
                // The colour is validated before the GIL is released, because color_from_py uses
                // Python objects.
                code = color_from_py(color);
            }
            outside_python(token, [&] { cb(text, code); });
        }, py::arg("text"), py::arg("color") = py::none());
    }
    if (key == "_input_cb" && host.input) {
        return py::cpp_function([token, cb = host.input](const std::string& prompt) {
            return outside_python(token, [&] { return cb(prompt); });
        });
    }
    if (key == "_key_read_cb" && host.key_read) {
        return py::cpp_function([token, cb = host.key_read]() {
            return outside_python(token, [&] { return cb(); });
        });
    }
    // key_start and key_stop share one form: no arguments and no result.
    const std::function<void()>* plain = key == "_key_start_cb" ? &host.key_start
                                         : key == "_key_stop_cb" ? &host.key_stop
                                                                 : nullptr;
    if (plain && *plain) {
        return py::cpp_function([token, cb = *plain]() { outside_python(token, cb); });
    }
    return py::object();
}

py::object env_get(EnvRef& ref, const std::string& key) {
    Env& env = ref.get();
    if (is_system_entry(key)) {
        if (py::object entry = system_entry(env, key, ref.token)) {
            return entry;
        }
        throw py::key_error(key);
    }
    // Variables are looked up only after the system names are handled, so a system name can never
    // be read as an ordinary variable.
    const Value* v = env.find(key);
    if (!v) {
        throw py::key_error(key);
    }
    return value_to_py(*v, ref.token);
}

// Variable names are sorted first, followed by the available system entries in the table's fixed
// order.
py::list env_keys(EnvRef& ref) {
    Env& env = ref.get();
    std::vector<std::string> names;
    for (const auto& [name, value] : env.vars) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : SYSTEM_ENTRIES) {
        if (system_entry(env, name, ref.token)) {
            names.push_back(name);
        }
    }
    py::list keys;
    for (const auto& name : names) {
        keys.append(text_to_py(name));
    }
    return keys;
}

void refuse_system_entry(const std::string& key) {
    if (is_system_entry(key)) {
        throw py::type_error("'" + key + "' is kept by the system and cannot be changed by a library");
    }
}

void bind_env(py::module_& m) {
    py::class_<EnvRef>(m, "_EnvRef")
        .def("get", &env_get)
        .def("set", [](EnvRef& ref, const std::string& key, py::handle value) {
            // The call is checked and the name refused before conversion. The view is checked
            // again afterwards because converting a sequence can run Python code.
            ref.get();
            refuse_system_entry(key);
            Value v = value_from_py(value);
            ref.get().set(key, std::move(v));
        })
        .def("delete", [](EnvRef& ref, const std::string& key) {
            Env& env = ref.get();
            refuse_system_entry(key);
            // Erases from vars directly; a name that is not there raises KeyError.
            if (env.vars.erase(key) == 0) {
                throw py::key_error(key);
            }
        })
        .def("keys", &env_keys)
        .def("has", [](EnvRef& ref, const std::string& key) {
            Env& env = ref.get();
            // For a system name, the answer depends on whether this run offers that entry,
            // matching what get and keys report.
            return is_system_entry(key) ? static_cast<bool>(system_entry(env, key, ref.token))
                                        : env.find(key) != nullptr;
        });
}

// ---------------------------------------------------------------------------------------
// Nodes: a snapshot of the fields that are set, core fields first.

template <typename Field, typename Convert>
void put(py::dict& d, const char* key, const Field& field, Convert convert) {
    // Fields that are unset are left out of the dict instead of showing as None.
    if (field) {
        d[key] = convert(*field);
    }
}

void put_texts(py::dict& d, const Node& n) {
    const std::pair<const char*, const Boxed<std::string>*> texts[] = {
        {"name", &n.name},     {"text", &n.text},         {"ref", &n.ref},       {"condition", &n.condition},
        {"count_ref", &n.more().count_ref}, {"sub", &n.more().sub},     {"item", &n.more().item},     {"target", &n.more().target},
        {"lib", &n.more().lib},       {"axis", &n.more().axis},         {"lib_name", &n.more().lib_name}, {"prompt", &n.more().prompt},
        {"action", &n.more().action}, {"file", &n.more().file},         {"text_kind", &n.more().text_kind}, {"image", &n.more().image},
        {"lo", &n.more().lo},         {"hi", &n.more().hi},
    };
    // Each text field that is set becomes a str under its key.
    for (const auto& [key, field] : texts) {
        put(d, key, *field, text_to_py);
    }
}

void put_scalars(py::dict& d, const Node& n, const CallTokenPtr& token) {
    auto as_value = [&token](const Value& v) { return value_to_py(v, token); };
    auto as_bool = [](bool b) { return py::bool_(b); };
    auto as_int = [](Int i) { return py::int_(i); };
    auto as_real = [](double r) { return py::float_(r); };
    put(d, "value", n.value, as_value);
    put(d, "x", n.more().x, as_value);
    put(d, "y", n.more().y, as_value);
    put(d, "str_mode", n.str_mode, as_bool);
    put(d, "smooth", n.smooth, as_bool);
    put(d, "consumed", n.consumed, as_bool);
    put(d, "hidden", n.hidden, as_bool);
    put(d, "clickable", n.clickable, as_bool);
    put(d, "list_index", n.more().list_index, as_int);
    put(d, "color", n.color(), as_int);
    put(d, "count", n.count(), as_int);
    put(d, "index", n.more().index, as_int);
    put(d, "delta", n.more().delta, as_int);
    put(d, "seconds", n.more().seconds, as_real);
    put(d, "duration", n.more().duration, as_real);
    // The parameter names cross as a fresh Python list of texts.
    if (n.more().params) {
        py::list params;
        for (const auto& p : *n.more().params) {
            params.append(text_to_py(p));
        }
        d["params"] = params;
    }
}

py::object node_to_py(const Node& node, const CallTokenPtr& token) {
    py::dict d;
    // The type and line always appear; every other key appears only when its field is set.
    d["type"] = text_to_py(node.type_name());
    d["line"] = py::int_(node.line);
    put_texts(d, node);
    put_scalars(d, node, token);
    if (const auto& lib_fields = node.more().lib_fields) {
        // Library fields are written after the core ones, so a library field that shares a core
        // key replaces it in the snapshot.
        for (const auto& [key, value] : *lib_fields) {
            d[text_to_py(key)] = value_to_py(value, token);
        }
    }
    return the_bridge->node_class(d);
}

// A VOK list crosses as a view, not a copy, so this never walks nested lists.
py::object value_to_py(const Value& value, const CallTokenPtr& token) {
    // A list crosses as a view bound to the call's token; any value not matched above is read as a
    // bool.
    if (const auto* i = std::get_if<Int>(&value)) {
        return py::int_(*i);
    }
    if (const auto* r = std::get_if<double>(&value)) {
        return py::float_(*r);
    }
    if (const auto* s = std::get_if<Text>(&value)) {
        return text_to_py(*s);
    }
    if (const auto* l = std::get_if<ListPtr>(&value)) {
        return the_bridge->list_class(py::cast(ListRef{*l, token}));
    }
    return py::bool_(std::get<bool>(value));
}

}  // namespace

// ---------------------------------------------------------------------------------------

py::object text_to_py(std::string_view text) {
    // With "replace", invalid UTF-8 bytes become U+FFFD instead of failing the conversion.
    PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (!s) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(s);
}

// Plain values convert directly; only Python lists and tuples need the walk.
Value value_from_py(py::handle object) {
    if (std::optional<Value> v = single_value_from_py(object)) {
        return std::move(*v);
    }
    return SequenceWalk().run(object);
}

// A parser's mapping: text keys; entries that are None are left out, as absent fields.
LibMapping mapping_from_py(py::handle mapping) {
    LibMapping out;
    for (auto item : mapping.attr("items")()) {
        auto pair = py::reinterpret_borrow<py::tuple>(item);
        const std::string key = text_from_py(pair[0], "a node field name");
        // For example, {"x": 3, "y": None} gives a mapping with only x, so y reads as an absent
        // field.
        if (!pair[1].is_none()) {
            out[key] = value_from_py(pair[1]);
        }
    }
    return out;
}

CallViews::CallViews(Env& e, StageList& registry_list, MoveList& move_list, OutputList* output_list)
    : token_(std::make_shared<CallToken>()) {
    const Bridge& b = bridge();
    env = b.env_class(py::cast(EnvRef{&e, token_}));
    registry = b.registry_class(py::cast(StageRef{&registry_list, nullptr, token_}));
    moves = b.moves_class(py::cast(MoveRef{&move_list, token_}));
    // With no output list, the output view is None.
    output = output_list ? b.output_class(py::cast(OutputRef{output_list, token_})) : py::none();
}

// Runs with the GIL held, like every other use of the token.
CallViews::~CallViews() { token_->ended = true; }

py::object CallViews::node(const Node& n) const { return node_to_py(n, token_); }

void install_bridge() {
    // PyModule_New makes a module object without registering it for import, so the bridge's
    // namespace is reached only through the stored attributes.
    py::module_ m = py::reinterpret_steal<py::module_>(PyModule_New("vok_bridge"));
    bind_sequence<ListRef>(m, "_ListRef")
        .def("ident", [](ListRef& r) {
            r.items();
            // The address of the VOK list itself, so two views of one list give the same number.
            return reinterpret_cast<std::uintptr_t>(r.list.get());
        })
        .def("text", [](ListRef& r) {
            r.items();
            return text_to_py(list_to_text(*r.list));
        });
    bind_sequence<StageRef>(m, "_StageRef");
    bind_sequence<MoveRef>(m, "_MoveRef");
    bind_sequence<OutputRef>(m, "_OutputRef");
    bind_record(m);
    bind_env(m);
    // The reference classes are bound before the script runs, so their names already exist in the
    // namespace the script executes in.
    py::exec(scripts::LIBRARY_BRIDGE_SCRIPT, m.attr("__dict__"));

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
    // Published only after every attribute is filled, so no code that tests it finds a half-built
    // bridge.
    the_bridge = b;
}

const Bridge& bridge() {
    // Raises logic_error if any conversion runs before install_bridge.
    if (!the_bridge) {
        throw std::logic_error("the Python bridge is not installed");
    }
    return *the_bridge;
}

}  // namespace vok::pybridge
