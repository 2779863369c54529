// eval_expr tries its forms in a fixed order. Which forms a text can take (where it cuts
// at " or ", whether it is a quoted text, a number, a name, ...) depends only on the text,
// so that is worked out once into a Form tree; evaluating walks the tree against the
// environment and the gate, which may change between evaluations.

#include "engine/expressions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/executor.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

using Form = ExprForm;
using FormPtr = std::unique_ptr<const Form>;

FormPtr compile(std::string_view expr);

// A part of an expression, compiled the first time it is evaluated: most parts of a long
// condition are never needed. Event bodies may evaluate the same condition on two threads,
// so the first use publishes its form atomically (a thread that loses the race drops its own).
class Part {
public:
    explicit Part(std::string_view text) : _text(text) {}
    // Parts are moved only while their form is being built, before anything compiled them.
    Part(Part&& other) noexcept : _text(std::move(other._text)) {}
    Part& operator=(Part&& other) noexcept {
        _text = std::move(other._text);
        return *this;
    }
    ~Part();
    const Form& form() const;

private:
    std::string _text;
    mutable std::atomic<const Form*> _form{nullptr};
};

// A side of a comparison that can only be a number or a name (a word without spaces,
// quotes or brackets), read without a nested evaluation: the common `a = 500`.
// A name side keeps only its number; messages find the name from it.
struct PlainSide {
    std::optional<Value> constant;
    Sym sym = NO_SYM;
};

// The two sides of `!=` or `=`: plain ones read directly, others compiled as parts.
struct Cut {
    std::optional<std::pair<PlainSide, PlainSide>> plain;
    std::unique_ptr<std::pair<Part, Part>> sides;  // only when the sides are not plain
};

enum class OrderOp : std::uint8_t { at_least, at_most, above, below };

// `x(name)` or `y(name)`.
struct CoordRead {
    char axis = 0;
    std::string name;
};

// `name >= right` and the like.
struct Ordering {
    std::string name;
    Sym sym = NO_SYM;
    OrderOp op = OrderOp::above;
    Part right;
};

}  // namespace

struct ExprForm {
    // The forms an expression can take, in the order they are tried; the first one that
    // applies decides. Which one that is depends on the text and on whether the gate of
    // `import vok-if` is open, so both answers are worked out once.
    enum class Step : std::uint8_t {
        coord,
        double_equals,
        any_of,
        all_of,
        constant,
        too_big,  // a whole number beyond what an integer holds, where a number would stand
        name,
        not_equal,
        equal,
        ordering,
        none
    };
    Step open = Step::none;
    Step closed = Step::none;

    // Every condition of a program has a form, so the pieces only some forms use are held
    // out of line. A form stays where it was made: `s` looks into `expr`.
    ExprForm() = default;
    ExprForm(const ExprForm&) = delete;
    ExprForm& operator=(const ExprForm&) = delete;

    std::string expr;    // the text as this step received it, for messages
    std::string_view s;  // trimmed
    std::unique_ptr<const CoordRead> coord;
    // `or` or `and` chains: every operand of one connective, taken apart from the left
    std::vector<Part> terms;
    std::optional<Value> constant;  // a quoted text or a number
    Sym sym = NO_SYM;               // a name's number
    std::unique_ptr<const Cut> cut;  // `!=` or `=`
    std::unique_ptr<const Ordering> order;  // name on the left
};

namespace {

Part::~Part() { delete _form.load(std::memory_order_acquire); }

const Form& Part::form() const {
    if (const Form* known = _form.load(std::memory_order_acquire)) {
        return *known;
    }
    FormPtr made = compile(_text);
    const Form* expected = nullptr;
    if (_form.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
        return *made.release();
    }
    return *expected;
}

// Every operand of a chain joined by `sep`, as cutting at the first separator again and
// again takes it apart: the part right of a cut is trimmed and cut once more only while it
// still holds the separator (a last part keeps its own text and is compiled as it stands).
// One pass over the text, however many operands there are. `s` is trimmed already, so
// trimming a part right of a cut only ever removes white space at its start.
std::vector<Part> chain_terms(std::string_view s, std::string_view sep) {
    std::vector<Part> terms;
    long pos = _find_outside_quotes(s, sep);
    if (pos < 0) {
        return terms;
    }
    std::string_view rest = s;
    while (true) {
        terms.emplace_back(rest.substr(0, static_cast<size_t>(pos)));
        const std::string_view right = rest.substr(static_cast<size_t>(pos) + sep.size());
        const std::string_view trimmed = trim_left(right);
        pos = _find_outside_quotes(trimmed, sep);
        if (pos < 0) {
            terms.emplace_back(right);
            return terms;
        }
        rest = trimmed;
    }
}

std::vector<Part> connective_terms(std::string_view s, std::string_view lower, std::string_view upper) {
    std::vector<Part> terms = chain_terms(s, lower);
    return terms.empty() ? chain_terms(s, upper) : std::move(terms);
}

std::optional<PlainSide> plain_side(std::string_view text) {
    static const Regex word_re{"^[A-Za-z0-9_.+-]+$"};
    if (!word_re.search(text)) {
        return std::nullopt;
    }
    if (auto n = number_from_text(text)) {
        return PlainSide{std::move(n), NO_SYM};
    }
    if (is_name(text)) {
        return PlainSide{std::nullopt, intern(text)};
    }
    return std::nullopt;
}

std::unique_ptr<const Cut> comparison_cut(std::string_view left, std::string_view right) {
    auto cut = std::make_unique<Cut>();
    auto l = plain_side(left);
    auto r = l ? plain_side(right) : std::nullopt;
    if (l && r) {
        cut->plain.emplace(std::move(*l), std::move(*r));
    } else {
        cut->sides = std::make_unique<std::pair<Part, Part>>(Part(left), Part(right));
    }
    return cut;
}

OrderOp order_op_of(std::string_view op) {
    if (op == ">=") {
        return OrderOp::at_least;
    }
    if (op == "<=") {
        return OrderOp::at_most;
    }
    return op == ">" ? OrderOp::above : OrderOp::below;
}

bool is_ascii_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ascii_name_char(char c) { return is_ascii_name_start(c) || (c >= '0' && c <= '9'); }

// Whether the text is one name, letters of any script included. A text of ASCII alone is
// decided here; only one with other characters goes to the pattern.
bool is_wide_name(std::string_view s) {
    static const Regex wide_name_re{"^[\\p{L}\\p{Nl}_][\\p{L}\\p{Nl}\\p{Mn}\\p{Mc}\\p{Nd}\\p{Pc}]*$"};
    if (std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
        return wide_name_re.search(s).has_value();
    }
    return !s.empty() && is_ascii_name_start(s.front()) && std::all_of(s.begin(), s.end(), is_ascii_name_char);
}

// The patterns below run only on texts holding the characters they need.
bool may_be_coordinate(std::string_view s) {
    return !s.empty() && std::string_view("xXyY").find(s.front()) != std::string_view::npos &&
           s.find('(') != std::string_view::npos;
}

bool may_be_ordering(std::string_view s) {
    return !s.empty() && is_ascii_name_start(s.front()) && s.find_first_of("<>") != std::string_view::npos;
}

FormPtr compile(std::string_view expr) {
    static const Regex coord_re{"^([xXyY])\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\)\\s*$"};
    // The left side is as short as it can be; it is one character or ends on a non-blank,
    // which finds the same sides without going over a run of blanks again at every step.
    static const Regex neq_re{"^(.(?:.*?\\S)?\?)\\s*+!=\\s*(.+)$"};
    static const Regex eq_re{"^(.(?:.*?\\S)?\?)\\s*+=\\s*(.+)$"};
    static const Regex order_re{"^([A-Za-z_][A-Za-z0-9_]*)\\s*(>=|<=|>|<)\\s*(.+)$"};

    // A form keeps its text, and its sides keep theirs: a long condition of comparisons
    // inside comparisons holds its rest again at every level, so the run is charged first.
    claim_memory(2 * expr.size());
    auto f = std::make_unique<Form>();
    f->expr = std::string(expr);
    f->s = trim(f->expr);
    const std::string_view s = f->s;
    if (auto m = may_be_coordinate(s) ? coord_re.search(s) : std::nullopt) {
        f->coord = std::make_unique<CoordRead>(CoordRead{(*m)[1][0], std::string((*m)[2])});
        f->open = f->closed = Form::Step::coord;
        return f;
    }
    if (s.find("==") != std::string_view::npos) {
        f->open = f->closed = Form::Step::double_equals;
        return f;
    }
    f->terms = connective_terms(s, " or ", " OR ");
    const bool any_of = !f->terms.empty();
    if (!any_of) {
        f->terms = connective_terms(s, " and ", " AND ");
    }
    const bool all_of = !any_of && !f->terms.empty();
    bool too_big = false;

    if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\''))) {
        f->constant = Value{std::string(s.substr(1, s.size() - 2))};
    } else if (s.size() == 1 && (s == "\"" || s == "'")) {
        f->constant = Value{std::string()};
    } else if (auto n = number_from_text(s)) {
        f->constant = std::move(n);
    } else if (_is_too_big_integer(s)) {
        too_big = true;
    } else if (is_wide_name(s)) {
        f->sym = intern(s);
    }
    Form::Step cut_step = Form::Step::none;
    if (auto m = s.find("!=") != std::string_view::npos ? neq_re.search(s) : std::nullopt) {
        f->cut = comparison_cut(trim((*m)[1]), trim((*m)[2]));
        cut_step = Form::Step::not_equal;
    } else if (s.find('=') != std::string_view::npos && s.find(">=") == std::string_view::npos &&
               s.find("<=") == std::string_view::npos) {
        if (auto m2 = eq_re.search(s)) {
            f->cut = comparison_cut(trim((*m2)[1]), trim((*m2)[2]));
            cut_step = Form::Step::equal;
        }
    }
    // The forms from the quoted text on apply whatever the gate.
    f->closed = f->constant ? Form::Step::constant
                : too_big     ? Form::Step::too_big
                : f->sym != NO_SYM ? Form::Step::name
                                   : cut_step;
    if (auto m = may_be_ordering(s) ? order_re.search(s) : std::nullopt) {
        f->order = std::make_unique<Ordering>(
            Ordering{std::string((*m)[1]), intern((*m)[1]), order_op_of((*m)[2]), Part((*m)[3])});
    }
    if (any_of) {
        f->open = Form::Step::any_of;
    } else if (all_of) {
        f->open = Form::Step::all_of;
    } else if (f->closed != Form::Step::none) {
        f->open = f->closed;
    } else {
        f->open = f->order ? Form::Step::ordering : Form::Step::none;
    }
    return f;
}

// Comparisons may stand inside comparisons (a = b = c ...); past this many levels the
// condition is refused rather than the thread's stack spent on it.
constexpr int MAX_EVAL_DEPTH = 200;

// One evaluation: the environment, the gate decided at its outermost call, and the
// message of the first failure.
struct Eval {
    const Env& env;
    bool gate;
    std::string& error;
};

// The value of a form. It points into the environment or the form when the value stands
// there, into `store` when it is computed; null on failure, with the message in `e.error`.
const Value* evaluate(const Form& f, Eval& e, Value& store, int depth);

const Value* failed(Eval& e, std::string message) {
    e.error = std::move(message);
    return nullptr;
}

const Value* coordinate_read(const Form& f, Eval& e, Value& store) {
    static const Sym XYM = intern("_xym");
    const Value* xym = e.env.find(XYM);
    if (!xym || !truthy(*xym)) {
        return failed(e, "读坐标 x(按钮)/y(按钮) 需要先 import xym（在上一行加 import xym）");
    }
    // A program that assigns `__buttons__` replaces the entry the read looks at: a list
    // of the language holds no stage objects, and anything else is no list at all.
    static const Sym BUTTONS = intern("__buttons__");
    const Value* assigned = e.env.find(BUTTONS);
    if (assigned && is_list(*assigned)) {
        return failed(e, "找不到按钮 '" + f.coord->name + "'");
    }
    if (assigned || !e.env.buttons) {
        return failed(e, "读坐标 " + std::string(f.s) + " 时找不到按钮（请先声明 /bot/ 按钮）");
    }
    for (const auto& record : *e.env.buttons) {
        if (record && record->name == f.coord->name) {
            const double v = (f.coord->axis == 'x' || f.coord->axis == 'X') ? record->x : record->y;
            if (v == std::trunc(v) && std::fabs(v) < 1e15) {
                store = static_cast<Int>(v);
            } else {
                store = v;
            }
            return &store;
        }
    }
    return failed(e, "找不到按钮 '" + f.coord->name + "'");
}

// `or` is true at its first true operand, `and` false at its first false one; operands
// after that are not evaluated. The result is always a truth value.
const Value* chain(const Form& f, Eval& e, Value& store, int depth, bool any) {
    Value term_store;
    for (const Part& term : f.terms) {
        const Value* v = evaluate(term.form(), e, term_store, depth);
        if (!v) {
            return nullptr;
        }
        if (truthy(*v) == any) {
            store = any;
            return &store;
        }
    }
    store = !any;
    return &store;
}

const Value* plain_value(const PlainSide& side, Eval& e) {
    if (side.constant) {
        return &*side.constant;
    }
    if (const Value* v = e.env.find(side.sym)) {
        return v;
    }
    return failed(e, "变量 '" + name_of(side.sym) + "' 未定义");
}

const Value* comparison(const Cut& cut, Eval& e, Value& store, int depth, bool equal) {
    if (cut.plain) {
        const Value* left = plain_value(cut.plain->first, e);
        const Value* right = left ? plain_value(cut.plain->second, e) : nullptr;
        if (!right) {
            return nullptr;
        }
        store = _smart_eq(*left, *right) == equal;
        return &store;
    }
    Value left_store;
    const Value* left = evaluate(cut.sides->first.form(), e, left_store, depth);
    if (!left) {
        return nullptr;
    }
    Value right_store;
    const Value* right = evaluate(cut.sides->second.form(), e, right_store, depth);
    if (!right) {
        return nullptr;
    }
    store = _smart_eq(*left, *right) == equal;
    return &store;
}

// A value as the comparison message shows it: texts quoted, lists in brackets.
std::string shown(const Value& v) { return is_text(v) ? quoted_text(std::get<Text>(v)) : to_text(v); }

const Value* ordering(const Form& f, Eval& e, Value& store, int depth) {
    Value right_store;
    const Ordering& order = *f.order;
    const Value* right = evaluate(order.right.form(), e, right_store, depth);
    if (!right) {
        return nullptr;
    }
    const Value* left = e.env.find(order.sym);
    if (!left) {
        return failed(e, "变量 '" + order.name + "' 未定义");
    }
    auto a = numeric_value(*left);
    auto b = numeric_value(*right);
    if (!a || !b) {
        return failed(e, "比较 " + f.expr + " 需要数字（当前 " + order.name + "=" + shown(*left) + ", 右=" +
                             shown(*right) + "）");
    }
    switch (order.op) {
        case OrderOp::at_least: store = *a >= *b; break;
        case OrderOp::at_most: store = *a <= *b; break;
        case OrderOp::above: store = *a > *b; break;
        case OrderOp::below: store = *a < *b; break;
    }
    return &store;
}

const Value* evaluate(const Form& f, Eval& e, Value& store, int depth) {
    if (++depth > MAX_EVAL_DEPTH) {
        return failed(e, runtime_error_message("条件里的比较一层套一层，超过了 " + std::to_string(MAX_EVAL_DEPTH) +
                                               " 层，没法求值（请把条件拆成几句来写）"));
    }
    switch (e.gate ? f.open : f.closed) {
        case Form::Step::coord:
            return coordinate_read(f, e, store);
        case Form::Step::double_equals:
            return failed(e, "VOK 用单个 = 比较（如 if a=5:），不需要写 ==");
        case Form::Step::any_of:
            return chain(f, e, store, depth, true);
        case Form::Step::all_of:
            return chain(f, e, store, depth, false);
        case Form::Step::constant:
            return &*f.constant;
        case Form::Step::too_big:
            return failed(e, number_too_big_message(f.s));
        case Form::Step::name:
            if (const Value* v = e.env.find(f.sym)) {
                return v;
            }
            return failed(e, "变量 '" + std::string(f.s) + "' 未定义");
        case Form::Step::not_equal:
            return comparison(*f.cut, e, store, depth, false);
        case Form::Step::equal:
            return comparison(*f.cut, e, store, depth, true);
        case Form::Step::ordering:
            return ordering(f, e, store, depth);
        case Form::Step::none:
            break;
    }
    return failed(e, "无法求值: " + f.expr);
}

bool gate_of(const Env& env, std::optional<bool> vokif_ok) {
    if (vokif_ok) {
        return *vokif_ok;
    }
    static const Sym VOKIF = intern("_vokif");
    const Value* v = env.find(VOKIF);
    return v && truthy(*v);
}

// Exact comparison of a whole number with a real, as the two values stand.
bool int_equals_real(Int i, double d) {
    if (std::isnan(d) || std::isinf(d) || d != std::trunc(d)) {
        return false;
    }
    if (d < -9.3e18 || d > 9.3e18) {
        return false;
    }
    return static_cast<double>(i) == d && static_cast<Int>(d) == i;
}

bool strict_equal(const Value& a, const Value& b) {
    if (is_text(a) || is_text(b)) {
        return is_text(a) && is_text(b) && std::get<Text>(a) == std::get<Text>(b);
    }
    if (is_list(a) || is_list(b)) {
        if (!is_list(a) || !is_list(b)) {
            return false;
        }
        if (std::get<ListPtr>(a) == std::get<ListPtr>(b)) {
            return true;  // one and the same list
        }
        const std::optional<bool> equal = lists_equal(*std::get<ListPtr>(a), *std::get<ListPtr>(b), strict_equal);
        if (!equal) {
            throw RunAbort{RunAbort::Kind::failure, "列表里套着列表太深了（或者列表装着自己），没法比较是否相等"};
        }
        return *equal;
    }
    // Numbers and truth values (which count as 1 and 0).
    auto as_int = [](const Value& v) -> std::optional<Int> {
        if (is_int(v)) {
            return std::get<Int>(v);
        }
        if (is_bool(v)) {
            return std::get<bool>(v) ? 1 : 0;
        }
        return std::nullopt;
    };
    auto ia = as_int(a);
    auto ib = as_int(b);
    if (ia && ib) {
        return *ia == *ib;
    }
    if (ia) {
        return int_equals_real(*ia, std::get<double>(b));
    }
    if (ib) {
        return int_equals_real(*ib, std::get<double>(a));
    }
    return std::get<double>(a) == std::get<double>(b);
}

}  // namespace

std::optional<double> numeric_value(const Value& v) {
    if (is_int(v)) {
        return static_cast<double>(std::get<Int>(v));
    }
    if (is_real(v)) {
        return std::get<double>(v);
    }
    if (is_bool(v)) {
        return std::get<bool>(v) ? 1.0 : 0.0;
    }
    if (is_text(v)) {
        return text_as_real(std::get<Text>(v));
    }
    return std::nullopt;
}

bool _smart_eq(const Value& a, const Value& b) {
    if (is_int(a) && is_int(b)) {
        return std::get<Int>(a) == std::get<Int>(b);
    }
    if (is_text(a) != is_text(b)) {
        const Value& text = is_text(a) ? a : b;
        const Value& other = is_text(a) ? b : a;
        auto t = text_as_real(std::get<Text>(text));
        if (!t) {
            return false;
        }
        if (is_list(other)) {
            throw RunAbort{RunAbort::Kind::failure, "列表不能和数字文字比较是否相等"};
        }
        return *t == *numeric_value(other);
    }
    return strict_equal(a, b);
}

long _find_outside_quotes(std::string_view text, std::string_view token) {
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (text.substr(i).starts_with(token)) {
            return static_cast<long>(i);
        }
        if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    return -1;
}

std::vector<std::string_view> _split_outside_quotes(std::string_view text, std::string_view sep) {
    std::vector<std::string_view> pieces;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
            ++i;
        } else if (!sep.empty() && text.substr(i).starts_with(sep)) {
            pieces.push_back(text.substr(start, i - start));
            i += sep.size();
            start = i;
        } else {
            if (c == '"' || c == '\'') {
                quote = c;
            }
            ++i;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

namespace {

EvalResult evaluated(const Form& form, const Env& env, bool gate) {
    std::string error;
    Eval e{env, gate, error};
    Value store;
    if (const Value* v = evaluate(form, e, store, 0)) {
        if (v != &store) {
            store = *v;
        }
        return {std::move(store), {}};
    }
    return {std::nullopt, std::move(error)};
}

}  // namespace

EvalResult eval_expr(std::string_view expr, const Env& env, std::optional<bool> vokif_ok) {
    return evaluated(*compile(expr), env, gate_of(env, vokif_ok));
}

std::shared_ptr<const ExprForm> _compile_expr(std::string_view expr) { return compile(expr); }

namespace {

// A name, a constant or a refusal reads the same whichever way the gate stands, and no
// part of it is evaluated apart, so the gate need not be looked up for it.
bool gate_matters(const ExprForm& form) {
    switch (form.open) {
        case Form::Step::constant:
        case Form::Step::name:
        case Form::Step::too_big:
        case Form::Step::double_equals:
        case Form::Step::coord:
            return form.open != form.closed;
        default:
            return true;
    }
}

bool gate_for(const ExprForm& form, const Env& env) { return gate_matters(form) && gate_of(env, std::nullopt); }

}  // namespace

const Value* plain_form_value(const ExprForm& form, const Env& env) {
    if (form.open != form.closed) {
        return nullptr;
    }
    if (form.open == Form::Step::name) {
        return env.find(form.sym);
    }
    return form.open == Form::Step::constant ? &*form.constant : nullptr;
}

EvalResult eval_form(const ExprForm& form, const Env& env) { return evaluated(form, env, gate_for(form, env)); }

const Value* eval_form_ref(const ExprForm& form, const Env& env, Value& store, std::string& error) {
    Eval e{env, gate_for(form, env), error};
    return evaluate(form, e, store, 0);
}

EvalResult eval_node_expr(const Node& node, std::string_view expr, const Env& env) {
    // The condition or count of a parsed node was compiled when the tree was built.
    if (const ExprForm* form = node.condition_form()) {
        return eval_form(*form, env);
    }
    return eval_expr(expr, env);
}

namespace {

// The truth of a condition's value, through the whole evaluation; kept out of line so that
// the quick comparison below stays small.
[[gnu::noinline]] std::optional<bool> evaluated_truth(const ExprForm& f, const Env& env, std::string& error) {
    Value store;
    Eval e{env, gate_of(env, std::nullopt), error};
    const Value* v = evaluate(f, e, store, 0);
    if (!v) {
        return std::nullopt;
    }
    return truthy(*v);
}

}  // namespace

std::optional<bool> form_truth(const ExprForm& f, const Env& env, std::string& error) {
    // `a = 500` or `i != n` between names and numbers, the commonest conditions of loops,
    // means the same whatever the gate: whole numbers on both sides are compared on the spot.
    if (f.open == f.closed && (f.open == Form::Step::equal || f.open == Form::Step::not_equal) && f.cut->plain) {
        const auto& [left_side, right_side] = *f.cut->plain;
        const Value* left = left_side.constant ? &*left_side.constant : env.find(left_side.sym);
        const Value* right = right_side.constant ? &*right_side.constant : env.find(right_side.sym);
        if (left && right && is_int(*left) && is_int(*right)) {
            return (std::get<Int>(*left) == std::get<Int>(*right)) == (f.open == Form::Step::equal);
        }
    }
    return evaluated_truth(f, env, error);
}

std::optional<bool> node_truth(const Node& node, std::string_view expr, const Env& env, std::string& error) {
    if (const ExprForm* form = node.condition_form()) {
        return form_truth(*form, env, error);
    }
    return form_truth(*compile(expr), env, error);
}

const Value* eval_node_ref(const Node& node, std::string_view expr, const Env& env, Value& store, std::string& error) {
    if (const ExprForm* form = node.condition_form()) {
        return eval_form_ref(*form, env, store, error);
    }
    EvalResult r = eval_expr(expr, env);
    if (!r.ok()) {
        error = std::move(r.error);
        return nullptr;
    }
    store = std::move(*r.value);
    return &store;
}

bool _is_too_big_integer(std::string_view text) {
    static const Regex whole_re{"^[+-]?\\d+$"};
    const std::string_view t = trim(text);
    return !t.empty() && whole_re.search(t) && !number_from_text(t);
}

std::string _not_a_value_message(std::string_view text) {
    if (_is_too_big_integer(text)) {
        return number_too_big_message(trim(text));
    }
    return "变量 '" + std::string(text) + "' 未定义";
}

}  // namespace vok
