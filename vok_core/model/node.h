#pragma once
// The statement tree inside the core: the node kinds with the fields each carries, and the
// Node record. Hosts hold nodes only through NodeList (model.h) and never see this layout.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/boxed.h"
#include "model.h"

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

}  // namespace vok
