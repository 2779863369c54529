// Assignment: the right side is one of a fixed, ordered set of forms (a join, a list
// literal, a quoted text, a number, one sum or difference, a copy, a string read), and
// the random number `<name> = bm/<low>/<high>` after `import bm`.

#include <array>
#include <charconv>
#include <random>
#include <span>

#include "base/checked.h"
#include "engine/expressions.h"
#include "statements/families.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

EvalResult value_of(Value v) { return {std::move(v), {}}; }
EvalResult failure(std::string message) { return {std::nullopt, std::move(message)}; }

bool is_quoted(std::string_view s) {
    return !s.empty() && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\''));
}
std::string unquoted(std::string_view s) { return std::string(s.size() >= 2 ? s.substr(1, s.size() - 2) : ""); }

// The pieces are gathered first and the text is made once its length is known, so a join
// that would pass the run's memory limit is refused before it takes the memory.
EvalResult join(const std::vector<ConcatPart>& parts, const Env& env, MemoryBudget* budget) {
    // A join of a few parts, the usual kind, keeps its pieces and the digits of its whole
    // numbers on the stack; only longer ones and other values' text forms take memory.
    constexpr size_t FEW = 8;
    std::array<std::string_view, FEW> few;
    std::array<std::array<char, 24>, FEW> digits;
    std::vector<std::string_view> many;
    std::vector<std::string> converted;  // reserved, so views into it stay valid
    const bool is_few = parts.size() <= FEW;
    if (!is_few) {
        many.resize(parts.size());
    }
    std::string_view* pieces = is_few ? few.data() : many.data();
    size_t length = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ConcatPart& part = parts[i];
        std::string_view& piece = pieces[i];
        if (!part.is_ref) {
            piece = part.text ? std::string_view(*part.text) : std::string_view();
        } else if (const Value* v = part.sym != NO_SYM ? env.find(part.sym) : env.find(part.text.value_or(""))) {
            if (is_text(*v)) {
                piece = std::get<Text>(*v);
            } else if (is_int(*v) && is_few) {
                char* first = digits[i].data();
                piece = std::string_view(first, std::to_chars(first, first + digits[i].size(), std::get<Int>(*v)).ptr - first);
            } else {
                if (converted.empty()) {
                    converted.reserve(parts.size());
                }
                piece = converted.emplace_back(to_text(*v));
            }
        } else {
            return failure("变量 '" + part.name() + "' 未定义");
        }
        length += piece.size();
    }
    if (budget && !budget->allows(sizeof(Value) + length)) {
        return failure(memory_error_message(budget->limit()));
    }
    return value_of(Text::joined(std::span<const std::string_view>(pieces, parts.size())));
}

// [1, "a,b", other]: elements cut at commas outside quotes; a list holds a list only
// through a variable, and then shares it.
EvalResult list_literal(const std::string& name, std::string_view value, const Env& env) {
    const std::string_view inside = trim(value.substr(1, value.size() - 2));
    auto list = make_list();
    if (inside.empty()) {
        return value_of(list);
    }
    for (auto piece : _split_outside_quotes(inside)) {
        piece = trim(piece);
        if (piece.empty()) {
            return failure("列表 '" + name + "' 里有空元素，请检查逗号");
        }
        if (is_quoted(piece)) {
            list->items.emplace_back(unquoted(piece));
        } else if (auto n = number_from_text(piece)) {
            list->items.push_back(*n);
        } else if (const Value* v = env.find(std::string(piece))) {
            // Each element that names a text holds a copy of its own.
            claim_memory(stored_bytes(*v));
            list->items.push_back(*v);
        } else {
            return failure(_is_too_big_integer(piece) ? number_too_big_message(piece)
                                                      : "列表元素 '" + std::string(piece) + "' 不是数字也不是已定义的变量");
        }
    }
    return value_of(list);
}

// One operand of a sum or difference: a quoted text or a numeral is known from the text
// alone; anything else is looked up as a name when the statement runs.
// A name operand keeps only its number; messages find the name from it.
struct Operand {
    std::optional<Value> constant;
    Sym sym = NO_SYM;  // the name to look up, when no constant
};

Operand operand_of(std::string_view side) {
    if (is_quoted(side)) {
        return {Value{unquoted(side)}};
    }
    Operand operand{number_from_text(side)};
    if (!operand.constant) {
        operand.sym = intern(side);
    }
    return operand;
}

const Value* _num_or_ref(const Operand& side, const Env& env) {
    if (side.constant) {
        return &*side.constant;
    }
    return env.find(side.sym);
}

bool is_number_like(const Value& v) { return is_int(v) || is_real(v) || is_bool(v); }
Int as_whole(const Value& v) { return is_bool(v) ? (std::get<bool>(v) ? 1 : 0) : std::get<Int>(v); }

EvalResult sum_or_difference(const Operand& left_side, bool plus, const Operand& right_side, const Env& env) {
    const Value* left = _num_or_ref(left_side, env);
    if (!left) {
        return failure(_not_a_value_message(name_of(left_side.sym)));
    }
    const Value* right = _num_or_ref(right_side, env);
    if (!right) {
        return failure(_not_a_value_message(name_of(right_side.sym)));
    }
    if (!is_number_like(*left) || !is_number_like(*right)) {
        return failure("加减运算仅支持数字类型");
    }
    if (is_real(*left) || is_real(*right)) {
        const double a = *numeric_value(*left);
        const double b = *numeric_value(*right);
        return value_of(plus ? a + b : a - b);
    }
    auto r = plus ? checked_add(as_whole(*left), as_whole(*right)) : checked_sub(as_whole(*left), as_whole(*right));
    if (!r) {
        return failure("加减运算的结果太大了（整数超出了 64 位范围）");
    }
    return value_of(*r);
}

}  // namespace

// Which rule an assignment's right side falls under depends on its text alone, so it is
// worked out once, when the node is built; loops then only look values up.
// Every assignment of a program has one, so the operands of a sum are held out of line.
struct AssignShape {
    enum class Rule : std::uint8_t { list, constant, sum, name_or_read } rule = Rule::name_or_read;
    bool plus = true;
    Sym sym = NO_SYM;  // name_or_read: the variable to copy; list and name_or_read read the node's text
    std::optional<Value> constant;  // a quoted text or a number (a fresh copy is stored each time)
    struct Sides {
        Operand left, right;
    };
    Boxed<Sides> sum;  // sum: its two operands
};

std::shared_ptr<const AssignShape> _assign_shape(std::string_view value) {
    // The left operand is as short as it can be; it is one character or ends on a non-blank,
    // which finds the same operands without going over a run of blanks again at every step.
    static const Regex sum_re{"^(.(?:.*?\\S)?\?)\\s*+([+-])\\s*(.+)$"};
    auto rs = std::make_shared<AssignShape>();
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
        rs->rule = AssignShape::Rule::list;
    } else if (is_quoted(value)) {
        rs->rule = AssignShape::Rule::constant;
        rs->constant = Value{unquoted(value)};
    } else if (auto n = number_from_text(value)) {
        rs->rule = AssignShape::Rule::constant;
        rs->constant = *n;
    } else if (auto m = sum_re.search(value)) {
        rs->rule = AssignShape::Rule::sum;
        rs->sum = AssignShape::Sides{operand_of(trim((*m)[1])), operand_of(trim((*m)[3]))};
        rs->plus = (*m)[2] == "+";
    } else {
        rs->sym = intern(value);
    }
    return rs;
}

namespace {

EvalResult right_side(const Node& node, const Env& env, MemoryBudget* budget) {
    if (node.concat) {
        return join(*node.concat, env, budget);
    }
    // The shape was worked out from this text, which the node keeps.
    const std::string_view text =
        node.value && is_text(*node.value) ? std::get<Text>(*node.value).view() : std::string_view();
    std::shared_ptr<const AssignShape> made;  // a node built by hand has none worked out
    const AssignShape* rs = node.assign_shape();
    if (!rs) {
        made = _assign_shape(text);
        rs = made.get();
    }
    switch (rs->rule) {
        case AssignShape::Rule::list:
            return list_literal(*node.name, text, env);
        case AssignShape::Rule::constant:
            return value_of(*rs->constant);
        case AssignShape::Rule::sum:
            return sum_or_difference(rs->sum->left, rs->plus, rs->sum->right, env);
        case AssignShape::Rule::name_or_read:
            break;
    }
    if (const Value* v = env.find(rs->sym)) {
        return value_of(*v);
    }
    if (auto read = _eval_str_read(text, env)) {
        return *read;
    }
    return failure(_not_a_value_message(text));
}

std::mt19937_64& random_engine() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

std::optional<Int> random_bound(const std::string& text, const Env& env) {
    if (const Value* v = env.find(text)) {
        if (is_real(*v)) {
            const double d = std::trunc(std::get<double>(*v));
            if (!(d >= -9.2e18 && d <= 9.2e18)) {
                return std::nullopt;
            }
            return static_cast<Int>(d);
        }
        if (is_int(*v) || is_bool(*v)) {
            return as_whole(*v);
        }
        return std::nullopt;
    }
    return int_from_digits(text);
}

}  // namespace

// <name> = bm/<low>/<high>
Recognition recognise_random(LineContext& ctx) {
    static const Regex bm_re{
        "^([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*bm\\s*/\\s*(\\d+|[A-Za-z_][A-Za-z0-9_]*)\\s*/\\s*(\\d+|[A-Za-z_][A-Za-z0-9_]*)\\s*$"};
    auto m = bm_re.search(ctx.text);
    if (!m) {
        return Recognition::declined();
    }
    if (!ctx.imports.bm) {
        return Recognition::error(compose(ERR_LIB, "随机数语法需要先 import bm（在上一行加 import bm）"));
    }
    auto node = make_node(NodeKind::BM_RAND, ctx.line);
    node->name = std::string((*m)[1]);
    node->edit_more().lo = std::string((*m)[2]);
    node->edit_more().hi = std::string((*m)[3]);
    return Recognition::of(std::move(node));
}

// bm/... without a target variable
Recognition recognise_stray_random(LineContext& ctx) {
    if (!ctx.text.starts_with("bm/")) {
        return Recognition::declined();
    }
    return Recognition::error(compose(ERR_SYNTAX, "随机数写法是: 变量名 = bm/最小/最大（例: x = bm/1/10）"));
}

Recognition _assignment_node(std::string_view text, int line, bool with_joins) {
    static const Regex assign_re{"^([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*(.+)$"};
    auto m = assign_re.search(text);
    if (!m) {
        return Recognition::declined();
    }
    const std::string name((*m)[1]);
    if (auto reserved = _name_reserved(name)) {
        return Recognition::error(compose(ERR_SYNTAX, *reserved));
    }
    auto node = make_node(NodeKind::ASSIGN, line);
    node->name = name;
    node->sym = intern(name);
    const std::string_view value = trim((*m)[2]);
    if (auto parts = with_joins ? _parse_concat_parts(value) : std::nullopt) {
        node->concat = std::move(*parts);
    } else {
        node->value = Value{std::string(value)};
        node->set_assign_shape(_assign_shape(value));
    }
    return Recognition::of(std::move(node));
}

// <name> = <value>
Recognition recognise_assignment(LineContext& ctx) { return _assignment_node(ctx.text, ctx.line, true); }

// Inside bodies the right side stays plain text: no joins, no random numbers.
Recognition recognise_assignment_inline(LineContext& ctx) { return _assignment_node(ctx.text, ctx.line, false); }

// 1abc = ...: a name that starts with a digit
Recognition recognise_bad_name(LineContext& ctx) {
    static const Regex bad_re{"^([a-zA-Z0-9_]+)\\s*=\\s*(.+)$"};
    auto m = bad_re.search(ctx.text);
    if (!m) {
        return Recognition::declined();
    }
    return Recognition::error(
        compose(ERR_IDENTITY, "变量名 '" + std::string((*m)[1]) + "' 不合法（名字须字母开头，只用字母和数字，禁用下划线）"));
}

namespace {

// `n = n + 1` and its kin on whole numbers, the commonest statement in loops: the sum is
// stored into the variable's own slot. False when the general rule must decide.
bool add_in_place(const Node& node, Env& env) {
    const AssignShape* rs = node.assign_shape();
    if (!rs || rs->rule != AssignShape::Rule::sum || node.concat || node.sym == NO_SYM) {
        return false;
    }
    Value* target = env.find(node.sym);
    const Value* left = _num_or_ref(rs->sum->left, env);
    const Value* right = _num_or_ref(rs->sum->right, env);
    if (!target || !left || !right || !is_int(*target) || !is_int(*left) || !is_int(*right)) {
        return false;
    }
    const Int a = std::get<Int>(*left);
    const Int b = std::get<Int>(*right);
    const std::optional<Int> sum = rs->plus ? checked_add(a, b) : checked_sub(a, b);
    if (!sum) {
        return false;  // the general rule reports the overflow
    }
    std::get<Int>(*target) = *sum;
    return true;
}

// Any assignment, by the general rule.
[[gnu::noinline]] Outcome assign_evaluated(Node& node, Walk& walk) {
    EvalResult r = right_side(node, walk.env, &walk.budget);
    if (!r.ok()) {
        return fail_bare(std::move(r.error));
    }
    // A copied text takes memory of its own; a joined one was counted as it was made.
    if (!node.concat && is_text(*r.value) && !walk.budget.allows(stored_bytes(*r.value))) {
        return fail_bare(memory_error_message(walk.budget.limit()));
    }
    walk.env.set(sym_or(node.sym, *node.name), std::move(*r.value));
    return std::nullopt;
}

}  // namespace

Outcome _exec_assign(Node& node, Walk& walk) {
    if (add_in_place(node, walk.env)) {
        return std::nullopt;
    }
    return assign_evaluated(node, walk);
}

Outcome exec_random(Node& node, Walk& walk) {
    auto lo = random_bound(node.more().lo.value_or(""), walk.env);
    auto hi = random_bound(node.more().hi.value_or(""), walk.env);
    if (!lo || !hi) {
        return fail_bare("随机数范围必须是数字（例: x = bm/1/10）");
    }
    if (*lo > *hi) {
        std::swap(lo, hi);
    }
    std::uniform_int_distribution<Int> pick(*lo, *hi);
    walk.env.set(*node.name, pick(random_engine()));
    return std::nullopt;
}

}  // namespace vok
