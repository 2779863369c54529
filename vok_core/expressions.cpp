// eval_expr tries its forms in a fixed order. Which forms a text can take (where it cuts
// at " or ", whether it is a quoted text, a number, a name, ...) depends only on the text,
// so that is worked out once into a Form tree; evaluating walks the tree against the
// environment and the gate, which may change between evaluations.

#include "expressions.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "executor.h"
#include "pattern.h"
#include "text.h"

namespace vok {
namespace {

using Form = ExprForm;
using FormPtr = std::unique_ptr<const Form>;

FormPtr compile(std::string_view expr);

// A part of an expression, compiled the first time it is evaluated: the cuts of a text
// with many connectives are exponentially many, and most are never needed. Event bodies
// may evaluate the same condition on two threads, so the first use is guarded.
class Part {
public:
    explicit Part(std::string_view text) : _text(text) {}
    // Parts are moved only while their form is being built, before anything compiled them.
    Part(Part&& other) noexcept : _text(std::move(other._text)) {}
    Part& operator=(Part&& other) noexcept {
        _text = std::move(other._text);
        return *this;
    }
    const Form& form() const {
        std::call_once(_once, [this] { _form = compile(_text); });
        return *_form;
    }

private:
    std::string _text;
    mutable std::once_flag _once;
    mutable FormPtr _form;
};

struct Cut {
    Part left;
    Part right;
};

}  // namespace

struct ExprForm {
    std::string expr;  // the text as this step received it, for messages
    std::string s;     // trimmed
    // step 2: coordinate read
    std::optional<char> coord_axis;
    std::string coord_name;
    bool has_double_equals = false;  // step 3
    std::optional<Cut> or_cut;       // step 5, used only when the gate is open
    std::optional<Cut> and_cut;
    std::optional<std::string> quoted;  // step 6
    std::optional<Value> number;        // step 7
    bool is_name = false;               // step 8
    Sym sym = NO_SYM;                   // the name's number, when it is one
    std::optional<Cut> not_equal;       // step 9
    std::optional<Cut> equal;           // step 10
    // step 11: ordering, name on the left
    std::string order_name;
    Sym order_sym = NO_SYM;
    std::string order_op;
    std::optional<Part> order_right;
};

namespace {

std::optional<Cut> cut_at(std::string_view s, std::string_view sep) {
    const long pos = _find_outside_quotes(s, sep);
    if (pos < 0) {
        return std::nullopt;
    }
    return Cut{Part(s.substr(0, pos)), Part(s.substr(pos + sep.size()))};
}

std::optional<Cut> cut_connective(std::string_view s, std::string_view lower, std::string_view upper) {
    if (auto c = cut_at(s, lower)) {
        return c;
    }
    return cut_at(s, upper);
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
    static const Regex neq_re{"^(.+?)\\s*!=\\s*(.+)$"};
    static const Regex eq_re{"^(.+?)\\s*=\\s*(.+)$"};
    static const Regex order_re{"^([A-Za-z_][A-Za-z0-9_]*)\\s*(>=|<=|>|<)\\s*(.+)$"};

    auto f = std::make_unique<Form>();
    f->expr = std::string(expr);
    f->s = std::string(trim(expr));
    const std::string_view s = f->s;
    if (auto m = may_be_coordinate(s) ? coord_re.search(s) : std::nullopt) {
        f->coord_axis = (*m)[1][0];
        f->coord_name = std::string((*m)[2]);
        return f;
    }
    f->has_double_equals = s.find("==") != std::string_view::npos;
    if (f->has_double_equals) {
        return f;
    }
    f->or_cut = cut_connective(s, " or ", " OR ");
    if (!f->or_cut) {
        f->and_cut = cut_connective(s, " and ", " AND ");
    }
    if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\''))) {
        f->quoted = std::string(s.substr(1, s.size() - 2));
    } else if (s.size() == 1 && (s == "\"" || s == "'")) {
        f->quoted = std::string();
    }
    if (!f->quoted) {
        f->number = number_from_text(s);
    }
    f->is_name = !f->quoted && !f->number && is_wide_name(s);
    if (f->is_name) {
        f->sym = intern(s);
    }
    if (auto m = s.find("!=") != std::string_view::npos ? neq_re.search(s) : std::nullopt) {
        f->not_equal = Cut{Part(trim((*m)[1])), Part(trim((*m)[2]))};
    } else if (s.find('=') != std::string_view::npos && s.find(">=") == std::string_view::npos &&
               s.find("<=") == std::string_view::npos) {
        if (auto m2 = eq_re.search(s)) {
            f->equal = Cut{Part(trim((*m2)[1])), Part(trim((*m2)[2]))};
        }
    }
    if (auto m = may_be_ordering(s) ? order_re.search(s) : std::nullopt) {
        f->order_name = std::string((*m)[1]);
        f->order_sym = intern(f->order_name);
        f->order_op = std::string((*m)[2]);
        f->order_right.emplace((*m)[3]);
    }
    return f;
}

EvalResult ok(Value v) { return {std::move(v), {}}; }
EvalResult error(std::string message) { return {std::nullopt, std::move(message)}; }

EvalResult evaluate(const Form& f, const Env& env, bool gate);

EvalResult coordinate_read(const Form& f, const Env& env) {
    static const Sym XYM = intern("_xym");
    const Value* xym = env.find(XYM);
    if (!xym || !truthy(*xym)) {
        return error("读坐标 x(按钮)/y(按钮) 需要先 import xym（在上一行加 import xym）");
    }
    if (!env.buttons) {
        return error("读坐标 " + f.s + " 时找不到按钮（请先声明 /bot/ 按钮）");
    }
    for (const auto& record : *env.buttons) {
        if (record && record->name == f.coord_name) {
            const double v = (*f.coord_axis == 'x' || *f.coord_axis == 'X') ? record->x : record->y;
            if (v == std::trunc(v) && std::fabs(v) < 1e15) {
                return ok(static_cast<Int>(v));
            }
            return ok(v);
        }
    }
    return error("找不到按钮 '" + f.coord_name + "'");
}

// `or` gives true without looking right when the left is true; `and` gives false.
EvalResult connective(const Cut& cut, const Env& env, bool gate, bool is_or) {
    EvalResult left = evaluate(cut.left.form(), env, gate);
    if (!left.ok()) {
        return left;
    }
    if (truthy(*left.value) == is_or) {
        return ok(is_or);
    }
    EvalResult right = evaluate(cut.right.form(), env, gate);
    if (!right.ok()) {
        return right;
    }
    return ok(truthy(*right.value));
}

EvalResult comparison(const Cut& cut, const Env& env, bool gate, bool equal) {
    EvalResult left = evaluate(cut.left.form(), env, gate);
    if (!left.ok()) {
        return left;
    }
    EvalResult right = evaluate(cut.right.form(), env, gate);
    if (!right.ok()) {
        return right;
    }
    return ok(_smart_eq(*left.value, *right.value) == equal);
}

// A value as the comparison message shows it: texts quoted, lists in brackets.
std::string shown(const Value& v) { return is_text(v) ? quoted_text(std::get<std::string>(v)) : to_text(v); }

EvalResult ordering(const Form& f, const Env& env, bool gate) {
    EvalResult right = evaluate(f.order_right->form(), env, gate);
    if (!right.ok()) {
        return right;
    }
    const Value* left = env.find(f.order_sym);
    if (!left) {
        return error("变量 '" + f.order_name + "' 未定义");
    }
    auto a = numeric_value(*left);
    auto b = numeric_value(*right.value);
    if (!a || !b) {
        return error("比较 " + f.expr + " 需要数字（当前 " + f.order_name + "=" + shown(*left) + ", 右=" +
                     shown(*right.value) + "）");
    }
    const std::string& op = f.order_op;
    const bool r = op == ">=" ? *a >= *b : op == "<=" ? *a <= *b : op == ">" ? *a > *b : *a < *b;
    return ok(r);
}

EvalResult evaluate(const Form& f, const Env& env, bool gate) {
    if (f.coord_axis) {
        return coordinate_read(f, env);
    }
    if (f.has_double_equals) {
        return error("VOK 用单个 = 比较（如 if a=5:），不需要写 ==");
    }
    if (gate && f.or_cut) {
        return connective(*f.or_cut, env, gate, true);
    }
    if (gate && f.and_cut) {
        return connective(*f.and_cut, env, gate, false);
    }
    if (f.quoted) {
        return ok(*f.quoted);
    }
    if (f.number) {
        return ok(*f.number);
    }
    if (f.is_name) {
        if (const Value* v = env.find(f.sym)) {
            return ok(*v);
        }
        return error("变量 '" + f.s + "' 未定义");
    }
    if (f.not_equal) {
        return comparison(*f.not_equal, env, gate, false);
    }
    if (f.equal) {
        return comparison(*f.equal, env, gate, true);
    }
    if (gate && f.order_right) {
        return ordering(f, env, gate);
    }
    return error("无法求值: " + f.expr);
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

// Lists that hold themselves are compared as far as this depth and then give up.
constexpr int MAX_COMPARE_DEPTH = 1000;

bool strict_equal(const Value& a, const Value& b, int depth = 0) {
    if (is_text(a) || is_text(b)) {
        return is_text(a) && is_text(b) && std::get<std::string>(a) == std::get<std::string>(b);
    }
    if (is_list(a) || is_list(b)) {
        if (!is_list(a) || !is_list(b)) {
            return false;
        }
        if (std::get<ListPtr>(a) == std::get<ListPtr>(b)) {
            return true;  // one and the same list
        }
        if (depth > MAX_COMPARE_DEPTH) {
            throw RunAbort{RunAbort::Kind::failure, "列表里套着列表太深了（或者列表装着自己），没法比较是否相等"};
        }
        const auto& x = std::get<ListPtr>(a)->items;
        const auto& y = std::get<ListPtr>(b)->items;
        if (x.size() != y.size()) {
            return false;
        }
        for (size_t i = 0; i < x.size(); ++i) {
            if (!strict_equal(x[i], y[i], depth + 1)) {
                return false;
            }
        }
        return true;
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
        return text_as_real(std::get<std::string>(v));
    }
    return std::nullopt;
}

bool _smart_eq(const Value& a, const Value& b) {
    if (is_text(a) != is_text(b)) {
        const Value& text = is_text(a) ? a : b;
        const Value& other = is_text(a) ? b : a;
        auto t = text_as_real(std::get<std::string>(text));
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

EvalResult eval_expr(std::string_view expr, const Env& env, std::optional<bool> vokif_ok) {
    return evaluate(*compile(expr), env, gate_of(env, vokif_ok));
}

std::shared_ptr<const ExprForm> _compile_expr(std::string_view expr) { return compile(expr); }

EvalResult eval_form(const ExprForm& form, const Env& env) { return evaluate(form, env, gate_of(env, std::nullopt)); }

EvalResult eval_node_expr(const Node& node, std::string_view expr, const Env& env) {
    // The condition or count of a parsed node was compiled when the tree was built.
    if (node.condition_form) {
        return eval_form(*node.condition_form, env);
    }
    return eval_expr(expr, env);
}

}  // namespace vok
