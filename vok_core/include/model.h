#pragma once
// The program model every part of the core shares: node kinds and the Node record, the
// stage object, move, popup and output records, the environment with its host callbacks,
// diagnostics, the name rules, the stage limits and the version with its release notes.

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "boxed.h"
#include "names.h"
#include "value.h"

namespace vok {

// ---------------------------------------------------------------------------------------
// Node kinds, with the fields each carries (absent fields read as absent).
#define VOK_NODE_KINDS(X)                                                                     \
    X(ASSIGN)          /* name; value (right-hand text) or concat                      */    \
    X(BM_RAND)         /* name, lo, hi (whole-number text or variable name)            */    \
    X(PRINT)           /* text | ref + str_mode | ref + list_index | concat            */    \
    X(PRINT_C)         /* as PRINT, plus color                                         */    \
    X(IF)              /* condition, body, else_body                                   */    \
    X(ELSE)            /* marker consumed by the tree build                            */    \
    X(FOR_N)           /* count or count_ref, body                                     */    \
    X(FOR_C)           /* condition, body                                              */    \
    X(WAIT)            /* seconds; consumed (set at run time)                          */    \
    X(FUNC_DEF)        /* name, params, body                                           */    \
    X(FUNC_CALL)       /* name, args (parameter name -> argument text)                 */    \
    X(MULTI)           /* body: the statements of one #-joined line                    */    \
    X(STR_LEN)         /* ref                                                          */    \
    X(STR_CHAR)        /* ref, index                                                   */    \
    X(STR_ABOUT)       /* ref, sub                                                     */    \
    X(STR_UPPER)       /* ref                                                          */    \
    X(STR_LOWER)       /* ref                                                          */    \
    X(STR_APPEND)      /* ref, item                                                    */    \
    X(STR_SETAT)       /* ref, item, index                                             */    \
    X(BUTTON)          /* stage object fields, body (click), touch                     */    \
    X(ITEM)            /* as BUTTON, clickable false                                   */    \
    X(BOTLIGHT)        /* value (0 or 1)                                               */    \
    X(HIDE)            /* target                                                       */    \
    X(SHOW)            /* target                                                       */    \
    X(MOVE)            /* name, x, y (integer or variable name), smooth, duration      */    \
    X(TOUCH)           /* target, body (at most one statement)                         */    \
    X(XY_MOVE)         /* lib "xym", name, axis, delta                                 */    \
    X(POPUP)           /* spec                                                         */    \
    X(DIE_POP)         /* none                                                         */    \
    X(IMPORT_SM)       /* none                                                         */    \
    X(IMPORT_BOTLIGHT) /* none                                                         */    \
    X(IMPORT_POP)      /* none                                                         */    \
    X(IMPORT_BM)       /* none                                                         */    \
    X(IMPORT_VOKIF)    /* none                                                         */    \
    X(IMPORT_VOKKEY)   /* none                                                         */    \
    X(IMPORT_LIB)      /* lib_name                                                     */    \
    X(LIB_NODE)        /* lib, plus the fields a library returns                       */    \
    X(INPUT)           /* name, prompt                                                 */    \
    X(OPEN_KEY)        /* none                                                         */    \
    X(DIE_KEY)         /* none                                                         */    \
    X(KEY_READ)        /* name                                                         */    \
    X(MUSIC)           /* action; file (play); value (volume, speed)                   */    \
    X(BLOCK)           /* body; the root, made only by the parser                      */

enum class NodeKind : std::uint8_t {
#define VOK_KIND_ENUM(k) k,
    VOK_NODE_KINDS(VOK_KIND_ENUM)
#undef VOK_KIND_ENUM
};

const char* kind_name(NodeKind kind);
std::optional<NodeKind> kind_from_name(std::string_view name);

struct Node;
using NodePtr = std::shared_ptr<Node>;
using NodeList = std::vector<NodePtr>;

// One piece of a joined text: a literal (quotes removed) or a variable. A variable the
// parser met carries only its number; its name is found from that.
struct ConcatPart {
    bool is_ref = false;
    Sym sym = NO_SYM;           // the variable's number, when the parser made the part
    Boxed<std::string> text;    // a literal's text; a variable's name when no number is known

    // The variable's name, for messages.
    std::string name() const { return text ? *text : name_of(sym); }
};

struct PopupSpec;
struct ExprForm;     // a condition or argument compiled from its text (expressions.cpp)
struct AssignShape;  // which rule an assignment's right side falls under (variables.cpp)

// The value of a list append or replacement as written: a constant, or a variable that,
// when absent, leaves the text as written.
struct ItemShape {
    std::optional<Value> constant;
    Sym sym = NO_SYM;
    std::string text;
};

// One argument of a call: the parameter it sets and its compiled expression.
struct CallArg {
    Sym param = NO_SYM;
    std::shared_ptr<const ExprForm> form;
};

// The fields only some kinds carry, held out of line: most statements (assignments,
// prints, conditions and loops) need none of them, so a node pays for them only when it
// has one. Which kinds carry which fields is listed beside VOK_NODE_KINDS.
struct NodeMore {
    Boxed<std::string> count_ref, sub, item, target, lib, axis, lib_name, prompt, action, file, text_kind, image, lo,
        hi;
    Boxed<Value> x, y;  // MOVE: integer or variable name; BUTTON/ITEM: integer
    Boxed<Int> list_index, color, count, index, delta;  // color, count: only past 32 bits (see Node)
    Boxed<double> seconds, duration;
    Boxed<std::vector<std::string>> params;
    Boxed<std::vector<std::pair<std::string, std::string>>> args;  // in written order
    std::shared_ptr<PopupSpec> spec;
    NodeList touch;
    NodeList else_body;
    Boxed<std::map<std::string, Value>> lib_fields;  // further fields a library put on its node
    Boxed<std::string> lib_type;                     // a library's own kind name, when not a core kind

    // Worked out when the parser builds the node (see Node).
    std::shared_ptr<const ItemShape> item_shape;  // STR_APPEND, STR_SETAT: item
    std::vector<CallArg> call_args;               // FUNC_CALL: args, in written order
    std::weak_ptr<Node> self;                     // FUNC_DEF, FUNC_CALL: the node itself
};

// One parsed statement. The tree owns its nodes; stage records, the function table and
// the stage-event table share them, so nodes are reference-counted. A program of a
// million lines holds a million nodes, so a node is small: the kind, its line and the
// fields the common statements carry, each boxed (absent, it costs one pointer), and the
// rest in one record held out of line (`more`).
struct Node {
private:
    enum class Small : std::uint8_t { none, color, count };

public:
    NodeKind type = NodeKind::BLOCK;
    std::optional<bool> str_mode, smooth, consumed, hidden, clickable;

private:
    // Fill the gap the flags above leave.
    Small _small_holds : 2 = Small::none;  // which of color and count `_small` holds
    bool _shape_is_assign : 1 = false;     // which of the two worked-out forms `_shape` holds

public:
    int line = -1;
    Sym sym = NO_SYM;  // the variable `name` (or `ref`) names; worked out by the parser

private:
    std::int32_t _small = 0;

public:
    NodeList body;

    // Kind fields; which ones a kind carries is listed beside VOK_NODE_KINDS.
    Boxed<std::string> name, text, ref, condition;
    Boxed<Value> value;  // ASSIGN: right-hand text; BOTLIGHT: 0/1; MUSIC: volume/speed
    Boxed<std::vector<ConcatPart>> concat;

    // Worked out from the fields above when the parser builds the node, so that running it
    // only reads them; the tree is not changed after parsing. A node built by hand lacks
    // them, and its statement then works them out on every pass.
    // A node has at most one of them, so both share one slot.
    const ExprForm* condition_form() const {  // IF, FOR_C: condition; FOR_N: count_ref
        return _shape_is_assign ? nullptr : static_cast<const ExprForm*>(_shape.get());
    }
    const AssignShape* assign_shape() const {  // ASSIGN without a join
        return _shape_is_assign ? static_cast<const AssignShape*>(_shape.get()) : nullptr;
    }
    void set_condition_form(std::shared_ptr<const ExprForm> form) {
        _shape = std::move(form);
        _shape_is_assign = false;
    }
    void set_assign_shape(std::shared_ptr<const AssignShape> shape) {
        _shape = std::move(shape);
        _shape_is_assign = true;
    }

    // The rarer fields: all absent unless some were set.
    const NodeMore& more() const { return _more ? *_more : NO_MORE; }
    NodeMore& edit_more() { return _more ? *_more : _more.emplace(); }
    bool has_more() const { return _more.has_value(); }

    std::string type_name() const { return more().lib_type ? *more().lib_type : kind_name(type); }

    // `color` (PRINT_C, BUTTON, ITEM) and `count` (FOR_N) sit in the node while they fit in
    // 32 bits, so `print(...) c=32` and `for(3):` need no out-of-line record.
    std::optional<Int> color() const { return small(Small::color, &NodeMore::color); }
    std::optional<Int> count() const { return small(Small::count, &NodeMore::count); }
    void set_color(std::optional<Int> v) { set_small(Small::color, &NodeMore::color, v); }
    void set_count(std::optional<Int> v) { set_small(Small::count, &NodeMore::count, v); }

    Node() = default;
    Node(const Node&) = default;
    Node(Node&&) = default;
    Node& operator=(const Node&) = default;
    Node& operator=(Node&&) = default;
    // Frees the nodes below one after another, so a tree nested a million deep does not
    // exhaust the stack when it goes.
    ~Node();

private:
    std::optional<Int> small(Small which, Boxed<Int> NodeMore::*field) const {
        return _small_holds == which ? std::optional<Int>(_small) : std::optional<Int>(more().*field);
    }
    void set_small(Small which, Boxed<Int> NodeMore::*field, std::optional<Int> v);

    static const NodeMore NO_MORE;
    std::shared_ptr<const void> _shape;
    Boxed<NodeMore> _more;
};

// A definition knows itself, so running it can put the very node in the function table;
// a call too, so that a walk may hold on to the call it last looked up.
inline NodePtr make_node(NodeKind kind, int line = -1) {
    auto node = std::make_shared<Node>();
    node->type = kind;
    node->line = line;
    if (kind == NodeKind::FUNC_DEF || kind == NodeKind::FUNC_CALL) {
        node->edit_more().self = node;
    }
    return node;
}

// ---------------------------------------------------------------------------------------
// Records a run produces.

struct OutputRecord {
    std::string text;
    std::optional<int> color;  // 30..37, or nothing for the default colour
    bool operator==(const OutputRecord&) const = default;
};
using OutputList = std::vector<OutputRecord>;

// A stage object: a clickable button or an item. Shared by the object list, the registry,
// the stage and running animations, so it lives as long as its last holder.
struct StageObject {
    std::string name;
    std::string text;
    std::string text_kind = "lit";  // "lit", "var" or "interpolate"
    double x = 0;                   // whole numbers except while the editor animates a slide
    double y = 0;
    Int color = 32;
    std::optional<std::string> image;
    bool hidden = false;
    bool clickable = true;
    NodeList body;   // click body
    NodeList touch;  // touch body
};
using StageObjectPtr = std::shared_ptr<StageObject>;
using StageList = std::vector<StageObjectPtr>;
using StageListPtr = std::shared_ptr<StageList>;

struct MoveRecord {
    std::string name;
    Int x = 0;
    Int y = 0;
    bool smooth = false;
    std::optional<double> duration;  // slides only; relative moves carry none
    bool has_duration = false;       // a slide always carries the key, even when it is none
};
using MoveList = std::vector<MoveRecord>;

struct PopupLine {
    std::string text;
    std::string kind;  // "txt" or "txt2"
};
struct PopupButton {
    std::string text;
    std::optional<std::string> click;
};
struct PopupToggle {
    std::string hide;
    std::string show;
};
struct PopupSpec {
    std::string title;
    std::vector<PopupLine> lines;
    std::vector<PopupButton> buttons;
    std::optional<Int> height;
    std::optional<Int> width;
    Int max = 9;
    std::optional<PopupToggle> toggle;
    std::optional<std::string> click_default;
};
struct PopupAction {
    std::string action;                // "open" or "die"
    std::shared_ptr<PopupSpec> spec;   // for "open": the spec as filled in when it ran
};
using PopupList = std::vector<PopupAction>;

// ---------------------------------------------------------------------------------------
// The environment and the host boundary.

struct MusicData {
    std::optional<std::string> file;
    std::optional<Value> value;
};

inline constexpr std::size_t DEFAULT_MEMORY_LIMIT = std::size_t{1} << 30;  // 1 GiB

struct Env;

// The records of a run while it runs, as a host that mirrors the run sees them. They
// change only on the thread that runs the program, so the host reads them there: from
// its other callbacks, which that thread calls between the statements' effects.
struct RunRecords {
    Env& env;
    StageList& stage;
    MoveList& moves;
    PopupList& popups;
};

// What a host offers a running program. Each entry is optional; the core calls only those
// that are set. All of them are called on the thread that runs the program.
struct HostCallbacks {
    std::function<void(const std::string& text, std::optional<int> color)> print;  // _print_cb
    std::function<std::string(const std::string& prompt)> input;                    // _input_cb
    std::function<void()> key_start;                                                // _key_start_cb
    std::function<std::string()> key_read;                                          // _key_read_cb
    std::function<void()> key_stop;                                                 // _key_stop_cb
    std::function<void(const std::string& action, const MusicData& data)> music;    // _music_cb
    // How a wait pauses (return early once `interrupt` is set). Unset: the core sleeps.
    std::function<void(double seconds)> sleep;
    // Called once as a whole program starts (never for an event body), with the records
    // the run fills; they stay valid until `run_vok` returns.
    std::function<void(const RunRecords& records)> run_started;
    // Set by the host (Ctrl+C, a Stop button): the run ends between statements as a user interrupt.
    std::shared_ptr<std::atomic<bool>> interrupt;
    // How many bytes a run (or an event body) may grow by before it ends with a memory error.
    std::size_t memory_limit = DEFAULT_MEMORY_LIMIT;
    // False for a host that shows every line through `print` and has no use for the list
    // afterwards (a console): the output list then stays empty, so a program may print
    // without end in fixed memory. Without `print` the records are always kept.
    bool keep_output = true;
};

using FuncTable = std::unordered_map<std::string, NodePtr>;

// A slot keeps its name once made, so an entry that comes and goes (a function's
// parameter) costs no allocation after the first time.
struct VarSlot {
    std::pair<const std::string, Value> entry;
    bool present = false;
};

// The variables of one environment. Each entry sits at its name's interned number, so a
// statement that resolved its names when it was parsed reaches its value by index; hosts
// and libraries find entries by name and iterate them as (name, value) pairs. Entries are
// visited in the order of their names' numbers; every reader that shows them sorts them.
class Vars {
public:
    using value_type = std::pair<const std::string, Value>;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Vars::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = value_type*;
        using reference = value_type&;
        iterator() = default;
        reference operator*() const { return (*_at)->entry; }
        pointer operator->() const { return &(*_at)->entry; }
        iterator& operator++() {
            ++_at;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return _at == other._at; }

    private:
        friend class Vars;
        using Base = std::vector<std::unique_ptr<VarSlot>>::const_iterator;
        iterator(Base at, Base end) : _at(at), _end(end) { skip(); }
        void skip();
        Base _at, _end;
    };
    using const_iterator = iterator;

    Value* find(Sym sym) {
        if (sym >= _slots.size() || !_slots[sym] || !_slots[sym]->present) {
            return nullptr;
        }
        return &_slots[sym]->entry.second;
    }
    const Value* find(Sym sym) const { return const_cast<Vars*>(this)->find(sym); }
    Value* find(std::string_view name);
    const Value* find(std::string_view name) const { return const_cast<Vars*>(this)->find(name); }

    void set(Sym sym, Value v);
    void set(std::string_view name, Value v) { set(intern(name), std::move(v)); }
    // Removes an entry; 1 when there was one, 0 otherwise.
    size_t erase(Sym sym);
    size_t erase(std::string_view name);

    size_t size() const { return _count; }
    bool empty() const { return _count == 0; }
    iterator begin() const { return iterator(_slots.begin(), _slots.end()); }
    iterator end() const { return iterator(_slots.end(), _slots.end()); }

    Vars() = default;
    Vars(const Vars& other);
    Vars& operator=(const Vars& other);
    Vars(Vars&&) noexcept = default;
    Vars& operator=(Vars&&) noexcept = default;
    ~Vars();

private:
    std::vector<std::unique_ptr<VarSlot>> _slots;
    size_t _count = 0;
};

inline void Vars::iterator::skip() {
    while (_at != _end && (!*_at || !(*_at)->present)) {
        ++_at;
    }
}

struct Env {
    Vars vars;  // user variables and the value entries
    HostCallbacks host;
    StageListPtr buttons;               // __buttons__: the run's very object list
    std::shared_ptr<FuncTable> funcs;   // __funcs__: made by the first definition that runs

    const Value* find(std::string_view name) const { return vars.find(name); }
    Value* find(std::string_view name) { return vars.find(name); }
    const Value* find(Sym sym) const { return vars.find(sym); }
    Value* find(Sym sym) { return vars.find(sym); }
    void set(std::string_view name, Value v) { vars.set(name, std::move(v)); }
    void set(Sym sym, Value v) { vars.set(sym, std::move(v)); }
};
using EnvPtr = std::shared_ptr<Env>;

// ---------------------------------------------------------------------------------------
// Diagnostics and statement results.

struct Diag {
    int line = -1;
    std::string message;
    bool operator==(const Diag&) const = default;
};

// ---------------------------------------------------------------------------------------
// Names, limits, version.

inline constexpr std::string_view _NAME = "[A-Za-z_][A-Za-z0-9_]*";
extern const std::vector<std::string> _RESERVED_NAMES;
// A message when the name (compared in lower case) is reserved, nothing otherwise.
std::optional<std::string> _name_reserved(std::string_view name);
bool is_name(std::string_view s);

inline constexpr int X_MIN = -240;
inline constexpr int X_MAX = 240;
inline constexpr int Y_MIN = -180;
inline constexpr int Y_MAX = 180;
template <typename T>
constexpr T _clamp(T v, T lo, T hi) { return std::max(lo, std::min(hi, v)); }

inline constexpr std::string_view VOK_VERSION = "1.2";
extern const std::vector<std::string> CHANGELOG;

inline const std::string CHINESE_NAME_LINE_MESSAGE =
    "名字不能用中文（公告规则：变量名/按钮名/函数名只能字母开头，由字母、数字、下划线组成）: ";
inline const std::string CHINESE_NAME_STATEMENT_MESSAGE =
    "名字不能是中文（公告规则：变量名/按钮名只能用字母开头，字母、数字、下划线组成）: ";

}  // namespace vok
