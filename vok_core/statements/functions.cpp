// Functions: /def/(name)/v/param... with a body after # on the same line or on the deeper
// indented lines below, and calls `def name /param=value`. Only the parameters a call
// passes are saved before it and put back after it.

#include <unordered_map>

#include "engine/expressions.h"
#include "statements/families.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

// A body line keeps its text; a ^comment^ that ends it goes.
std::string body_line_text(std::string_view line) {
    static const Regex trailing_comment{"^(.*?)\\^([^^]*)\\^$"};
    const std::string_view text = trim(line);
    if (auto m = trailing_comment.search(text)) {
        return std::string(trim((*m)[1]));
    }
    return std::string(text);
}

struct CollectedBody {
    std::string text;
    std::optional<std::string> empty_hint;
};

// Appends "#" and the text of every deeper indented line after the definition.
CollectedBody collect_body(LineContext& ctx, const std::string& name, std::string text) {
    CollectedBody body{std::move(text), std::nullopt};
    const auto& lines = *ctx.source_lines;
    for (size_t i = static_cast<size_t>(ctx.line); i < lines.size(); ++i) {
        const int line_no = static_cast<int>(i) + 1;
        if (trim(lines[i]).empty()) {
            ctx.skipped->insert(line_no);
            continue;
        }
        if (leading_space_count(lines[i]) <= ctx.indent) {
            const std::string examined(trim(lines[i]));
            if (examined.starts_with("#") && body.text.empty()) {
                body.empty_hint = "函数 " + name + " 函数体为空：第 " + std::to_string(line_no) + " 行 \"" + examined +
                                  "\" 行首 # 是 VOK 注释，不是函数体。函数体请写成：① 单行 /def/(a):#print(\"...\") 或 ② "
                                  "换行缩进 /def/(a):\n    print(\"...\")";
            }
            break;
        }
        body.text += "#" + body_line_text(lines[i]);
        ctx.skipped->insert(line_no);
    }
    return body;
}

struct OpenBlock {
    Node* head;
    bool in_else;
};

// Heads take every following statement up to an else; indentation plays no part here.
std::optional<std::string> build_body(const NodeList& statements, NodeList& body) {
    std::vector<OpenBlock> open;
    for (const auto& node : statements) {
        if (node->type == NodeKind::ELSE) {
            auto it = std::find_if(open.rbegin(), open.rend(),
                                   [](const OpenBlock& b) { return b.head->type == NodeKind::IF && !b.in_else; });
            if (it == open.rend()) {
                return std::string("else 没有对应的 if");
            }
            if (it->head->has_more()) {
                it->head->edit_more().else_body.clear();
            }
            it->in_else = true;
            open.erase(it.base(), open.end());
            continue;
        }
        if (open.empty()) {
            body.push_back(node);
        } else {
            OpenBlock& inner = open.back();
            (inner.in_else ? inner.head->edit_more().else_body : inner.head->body).push_back(node);
        }
        if (node->type == NodeKind::IF || node->type == NodeKind::FOR_N || node->type == NodeKind::FOR_C) {
            node->body.clear();
            if (node->has_more()) {
                node->edit_more().else_body.clear();
            }
            open.push_back({node.get(), false});
        }
    }
    return std::nullopt;
}

std::string parameter_list(const std::vector<std::string>& params) {
    if (params.empty()) {
        return "无";
    }
    List names;
    for (const auto& p : params) {
        names.items.emplace_back(p);
    }
    return list_to_text(names);
}

// Each argument's parameter number and compiled expression.
std::vector<CallArg> _call_args(const std::vector<std::pair<std::string, std::string>>& args) {
    std::vector<CallArg> out;
    out.reserve(args.size());
    for (const auto& [param, text] : args) {
        out.push_back({intern(param), _compile_expr(text)});
    }
    return out;
}

}  // namespace

// /def/(<name>)[:]/v/<param>.../<body after #>
Recognition recognise_definition(LineContext& ctx) {
    static const Regex def_re{"^/def/\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\)\\s*:?\\s*(.*)$"};
    // \G holds each parameter where the one before it ended.
    static const Regex param_re{"\\G/v/([A-Za-z_][A-Za-z0-9_]*)"};
    if (!ctx.text.starts_with("/def/") || !ctx.source_lines) {
        return Recognition::declined();
    }
    auto m = def_re.search(ctx.text);
    if (!m) {
        return Recognition::error(
            compose(ERR_SYNTAX, std::string(ctx.text) + "（正确写法: /def/(名字)/v/参数#print(...)#print(...)）"));
    }
    const std::string name((*m)[1]);
    // The line is checked for UTF-8 once, not once for every parameter.
    const Subject after_name((*m)[2]);
    size_t at = 0;
    std::vector<std::string> params;
    while (auto p = param_re.search(after_name, at)) {
        params.emplace_back((*p)[1]);
        at = p->end();
    }
    const std::string_view rest = after_name.text().substr(at);

    CollectedBody collected = collect_body(ctx, name, std::string(rest));
    NodeList statements;
    std::optional<std::string> error;
    for (auto piece : split(collected.text, "#")) {
        Recognition r = _parse_inline_stmt(piece, ctx.line, ctx.imports, IN_BODY);
        if (r.outcome == Recognition::Outcome::diagnostic) {
            error = r.message;
            break;
        }
        if (r.node) {
            statements.push_back(std::move(r.node));
        }
    }
    auto node = make_node(NodeKind::FUNC_DEF, ctx.line);
    if (!error) {
        error = build_body(statements, node->body);
    }

    Recognition result;
    if (collected.empty_hint) {
        result.notes.push_back(*collected.empty_hint);
    }
    if (error) {
        result.outcome = Recognition::Outcome::diagnostic;
        result.message =
            compose(ERR_ARG, "函数 " + name + " 的函数体第 " + std::to_string(ctx.line) + " 行有错: " + *error);
    } else if (node->body.empty()) {
        result.outcome = Recognition::Outcome::diagnostic;
        result.message = compose(ERR_SYNTAX, "函数 " + name + " 没有函数体（用 # 写语句，如 /def/(名字)#print(\"hi\")）");
    } else {
        node->name = name;
        node->edit_more().params = std::move(params);
        result.outcome = Recognition::Outcome::node;
        result.node = std::move(node);
    }
    return result;
}

CallParse _parse_call(std::string_view text, int line) {
    static const Regex call_re{"^def\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(.*)$"};
    // \G holds each argument where the one before it ended.
    static const Regex arg_re{"\\G/([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*([^/]+)"};
    CallParse result;
    auto m = call_re.search(text);
    if (!m) {
        result.bad_head = true;
        return result;
    }
    std::vector<std::pair<std::string, std::string>> args;
    std::unordered_map<std::string_view, size_t> place;  // parameter name to its place in args
    // The arguments are checked for UTF-8 once, not once for every argument.
    const Subject all_args(trim((*m)[2]));
    const std::string_view text_of_args = all_args.text();
    // Every argument begins with a "/": made at its size, the table is never rebuilt.
    place.reserve(static_cast<size_t>(std::count(text_of_args.begin(), text_of_args.end(), '/')));
    size_t at = 0;
    while (at < text_of_args.size()) {
        auto a = arg_re.search(all_args, at);
        if (!a) {
            result.bad_rest = std::string(trim(text_of_args.substr(at)));
            return result;
        }
        const std::string_view param = (*a)[1];
        std::string value(trim((*a)[2]));
        const auto [it, fresh] = place.try_emplace(param, args.size());
        if (fresh) {
            args.emplace_back(std::string(param), std::move(value));
        } else {
            args[it->second].second = std::move(value);  // a parameter given twice keeps its first place and its last value
        }
        at = a->end();  // at the next argument's "/" or the end: a value runs up to a "/"
    }
    result.node = make_node(NodeKind::FUNC_CALL, line);
    result.node->name = std::string((*m)[1]);
    result.node->edit_more().call_args = _call_args(args);
    result.node->edit_more().args = std::move(args);
    return result;
}

namespace {

// Inside bodies `def = 1` is left to the assignment, which tells that def is a reserved
// word; on a program line it is a call with a faulty head.
bool assigns_to_def(std::string_view text) {
    static const Regex def_assignment_re{"^def\\s*=\\s*(.+)$"};
    return def_assignment_re.contains(text);
}

// The message for a faulty call: on a program line it quotes the text, inside bodies it is shorter.
std::string call_error(const CallParse& call, const LineContext& ctx) {
    const bool on_line = ctx.place == ON_LINE;
    if (call.bad_head) {
        return on_line ? std::string(ctx.text) + "（正确写法: def 名字 [/参数=值/参数=值]）"
                       : "def 调用写错了（正确写法: def 名字 [/参数=值]）";
    }
    return on_line ? "def 调用参数写错了: " + call.bad_rest + "（正确写法: def 名字 /参数=值/参数=值）"
                   : "def 调用参数写错了（正确写法: def 名字 /参数=值/参数=值）";
}

}  // namespace

// def <name> /<param>=<value>...
Recognition recognise_call(LineContext& ctx) {
    if (!ctx.text.starts_with("def ") || (ctx.place != ON_LINE && assigns_to_def(ctx.text))) {
        return Recognition::declined();
    }
    CallParse call = _parse_call(ctx.text, ctx.line);
    if (call.node) {
        return Recognition::of(std::move(call.node));
    }
    return Recognition::error(compose(ERR_ARG, call_error(call, ctx)));
}

Outcome exec_definition(Node& node, Walk& walk) {
    if (!walk.env.funcs) {
        walk.env.funcs = std::make_shared<FuncTable>();
    }
    // The table holds the very node; a copy stands in for a node that was copied or built
    // without make_node.
    NodePtr self = node.more().self.lock();
    (*walk.env.funcs)[*node.name] = self.get() == &node ? std::move(self) : std::make_shared<Node>(node);
    return std::nullopt;
}

namespace {

// The table's entry for the call's name, or null. Entries never leave the table.
const NodePtr* function_entry(Node& call, Walk& walk) {
    CallCache& cache = walk.last_call;
    if (cache.call.get() == &call && cache.table == walk.env.funcs) {
        return cache.entry;
    }
    if (!walk.env.funcs) {
        return nullptr;
    }
    auto it = walk.env.funcs->find(*call.name);
    if (it == walk.env.funcs->end()) {
        return nullptr;
    }
    // A node that no shared pointer owns is looked up every time.
    cache = CallCache{call.more().self.lock(), walk.env.funcs, &it->second, nullptr};
    return cache.entry;
}

// An argument's value: where it stands (a variable, the constant written) or, computed,
// in `store`; null when it fails, with the call's message in `outcome`.
const Value* argument_value(const ExprForm& form, const Env& env, Value& store, Outcome& outcome,
                            const std::string& name, const std::string& param) {
    if (const Value* plain = plain_form_value(form, env)) {
        return plain;
    }
    std::string error;
    const Value* v = eval_form_ref(form, env, store, error);
    if (!v) {
        outcome = fail(ERR_ARG, "函数 '" + name + "' 参数 " + param + " 求值失败: " + error);
    }
    return v;
}

// Swaps two values, whole numbers (the commonest arguments) without a visit of the kinds.
[[gnu::always_inline]] inline void swap_values(Value& a, Value& b) {
    if (is_int(a) && is_int(b)) {
        std::swap(*std::get_if<Int>(&a), *std::get_if<Int>(&b));
    } else {
        a.swap(b);
    }
}

// Sets a parameter in its slot, saving what the slot held for the call's end. The value
// is copied first: it may stand in that very slot (`/n=n`).
void bind_parameter(Walk& walk, Sym sym, const Value& value, Value& store) {
    VarSlot& slot = walk.env.vars.slot(sym);
    Value& held = slot.entry.second;
    if (is_int(value) && is_int(held)) {
        // A whole number in place of a whole number (or of an absent entry's zero).
        const Int given = *std::get_if<Int>(&value);
        walk.saved_params.push_back({sym, slot.present, held});
        *std::get_if<Int>(&held) = given;
        walk.env.vars.set_present(slot, true);
        return;
    }
    Value taken = &value == &store ? std::move(store) : value;
    walk.saved_params.push_back({sym, slot.present, Int{0}});
    swap_values(walk.saved_params.back().value, slot.entry.second);
    swap_values(slot.entry.second, taken);
    walk.env.vars.set_present(slot, true);
}

// Puts a saved parameter back: its old value, or no entry at all. The value the call gave
// goes with the saved record.
void restore_parameter(Walk& walk, SavedParam& saved) {
    VarSlot& slot = walk.env.vars.slot(saved.sym);
    swap_values(slot.entry.second, saved.value);
    walk.env.vars.set_present(slot, saved.present);
}

}  // namespace

Outcome exec_call(Node& node, Walk& walk) {
    const std::string& name = *node.name;
    const NodePtr* entry = function_entry(node, walk);
    // Held for the call, so a body that redefines its own function runs on to its end.
    const NodePtr def = entry ? *entry : nullptr;
    if (!def) {
        return fail(ERR_ENTITY, "找不到自定义函数 '" + name + "'（请先 /def/ 定义它）");
    }
    const std::vector<std::string>& params = *def->more().params;
    const std::vector<CallArg> own_args = node.more().call_args.empty() && node.more().args ? _call_args(*node.more().args) : std::vector<CallArg>{};
    const std::vector<CallArg>& call_args = own_args.empty() ? node.more().call_args : own_args;
    const size_t base = walk.saved_params.size();
    const bool names_checked = walk.last_call.call.get() == &node && walk.last_call.checked_def == def;
    Outcome outcome;
    for (size_t i = 0; i < call_args.size(); ++i) {
        const std::string& param = (*node.more().args)[i].first;
        if (!names_checked && std::find(params.begin(), params.end(), param) == params.end()) {
            outcome = fail(ERR_ARG, "函数 '" + name + "' 没有参数 '" + param + "'（可用参数: " + parameter_list(params) + "）");
            break;
        }
        Value store;
        const Value* value = argument_value(*call_args[i].form, walk.env, store, outcome, name, param);
        if (!value) {
            break;
        }
        if (is_text(*value) && !walk.budget.allows(stored_bytes(*value))) {
            outcome = fail_bare(memory_error_message(walk.budget.limit()));
            break;
        }
        bind_parameter(walk, call_args[i].param, *value, store);
    }
    if (outcome) {
        // Parameters set by earlier arguments keep their new values.
        walk.saved_params.resize(base);
        return outcome;
    }
    if (walk.last_call.call.get() == &node && walk.last_call.checked_def != def) {
        walk.last_call.checked_def = def;
    }
    // The parameters go back as they were when the body ends, however it ends; whatever a
    // call inside it left above them (one that stopped while binding) goes too.
    struct Restore {
        Walk& walk;
        size_t base;
        size_t top;
        ~Restore() {
            auto& saved = walk.saved_params;
            for (size_t i = top; i > base; --i) {
                restore_parameter(walk, saved[i - 1]);
            }
            saved.resize(base);
        }
    } restore{walk, base, walk.saved_params.size()};
    return _run_nodes(def->body, walk);
}

}  // namespace vok
