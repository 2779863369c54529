// String and list commands: three reads that print their value on a line of their own or
// hand it to an assignment (/len/a, /str/a/<index>, /str/a/about/<text>), and four
// rewrites that change the variable in place (/str/a/b/ upper case, /str/a/s/ lower case,
// /str/a/and/<item> append, /str/a/take/<item>/to/<index> replace). Lengths and indexes
// count code points; the messages carry no catalogue phrases.

#include <string.h>

#include "engine/expressions.h"
#include "statements/families.h"
#include "engine/output.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

#define VOK_STR_NAME "([A-Za-z_][A-Za-z0-9_]*)"

// The three read forms; assignment's right side reads through the same patterns.
const Regex& len_pattern() {
    static const Regex re{"^/len/" VOK_STR_NAME "$"};
    return re;
}
const Regex& char_pattern() {
    static const Regex re{"^/str/" VOK_STR_NAME "/(\\d+)$"};
    return re;
}
const Regex& about_pattern() {
    static const Regex re{"^/str/" VOK_STR_NAME "/about/(.+)$"};
    return re;
}

struct RewriteForm {
    Regex pattern;
    NodeKind kind;
};

// The rewrites, tried before the reads. The replacement's item is greedy, so it runs to
// the last /to/ that a whole number ends the line after.
const RewriteForm (&rewrite_forms())[4] {
    static const RewriteForm forms[4] = {
        {Regex{"^/str/" VOK_STR_NAME "/b/$"}, NodeKind::STR_UPPER},                   // /str/a/b/
        {Regex{"^/str/" VOK_STR_NAME "/s/$"}, NodeKind::STR_LOWER},                   // /str/a/s/
        {Regex{"^/str/" VOK_STR_NAME "/and/(.+)$"}, NodeKind::STR_APPEND},            // /str/a/and/x
        {Regex{"^/str/" VOK_STR_NAME "/take/(.+)/to/(-?\\d+)$"}, NodeKind::STR_SETAT},  // /str/a/take/x/to/0
    };
    return forms;
}

#undef VOK_STR_NAME

// A whole number as matched by -?\d+; saturates instead of wrapping.
Int read_signed(std::string_view digits) {
    const bool negative = digits.starts_with('-');
    const Int n = read_digits(negative ? digits.substr(1) : digits);
    return negative ? -n : n;
}

NodePtr rewrite_node(const RewriteForm& form, const Match& m, int line) {
    auto node = make_node(form.kind, line);
    node->ref = std::string(m[1]);
    node->sym = intern(m[1]);
    if (form.kind == NodeKind::STR_APPEND || form.kind == NodeKind::STR_SETAT) {
        node->edit_more().item = std::string(trim(m[2]));
        node->edit_more().item_shape = std::make_shared<const ItemShape>(_item_shape(*node->more().item));
    }
    if (form.kind == NodeKind::STR_SETAT) {
        node->edit_more().index = read_signed(m[3]);
    }
    return node;
}

NodePtr read_node(const StrRead& read, int line) {
    static constexpr NodeKind kinds[] = {NodeKind::STR_LEN, NodeKind::STR_CHAR, NodeKind::STR_ABOUT};
    auto node = make_node(kinds[static_cast<int>(read.kind)], line);
    node->ref = read.name;
    node->sym = intern(read.name);
    if (read.kind == StrReadKind::chr) {
        node->edit_more().index = read.index;
    } else if (read.kind == StrReadKind::about) {
        node->edit_more().sub = read.sub;
    }
    return node;
}

StrRead read_of(const Node& node) {
    StrRead read{StrReadKind::len, node.ref.value_or(""), node.more().index.value_or(0), node.more().sub.value_or(""), node.sym};
    if (node.type == NodeKind::STR_CHAR) {
        read.kind = StrReadKind::chr;
    } else if (node.type == NodeKind::STR_ABOUT) {
        read.kind = StrReadKind::about;
    }
    return read;
}

std::string undefined_variable(const std::string& name) { return "变量 '" + name + "' 未定义"; }

EvalResult value_of(Value v) { return {std::move(v), {}}; }
EvalResult failure(std::string message) { return {std::nullopt, std::move(message)}; }

// The code point at `index` as a text of its own, or nothing past the end.
std::optional<std::string> code_point_at(std::string_view text, Int index) {
    size_t i = 0;
    for (Int n = 0; i < text.size(); ++n) {
        const size_t start = i;
        next_code_point(text, i);
        if (n == index) {
            return std::string(text.substr(start, i - start));
        }
    }
    return std::nullopt;
}

EvalResult read_length(const std::string& name, const Value& v) {
    if (is_text(v)) {
        return value_of(static_cast<Int>(code_point_count(std::get<Text>(v))));
    }
    if (is_list(v)) {
        return value_of(static_cast<Int>(std::get<ListPtr>(v)->items.size()));
    }
    return failure("变量 '" + name + "' 不是字符串或列表，不能取长度（/len/" + name + "）");
}

EvalResult read_char(const std::string& name, Int index, const Value& v) {
    if (!is_text(v)) {
        return failure("变量 '" + name + "' 不是字符串，不能用 /str/" + name + "/" + std::to_string(index) + " 取字符");
    }
    const std::string_view text = std::get<Text>(v);
    if (index >= 0) {
        if (auto c = code_point_at(text, index)) {
            return value_of(std::move(*c));
        }
    }
    const Int last = static_cast<Int>(code_point_count(text)) - 1;
    return failure("字符串 '" + name + "' 没有第 " + std::to_string(index) + " 个字符（下标从 0 起，范围 0~" +
                   std::to_string(last) + "）");
}

EvalResult read_about(const std::string& name, const std::string& sub, const Value& v) {
    if (!is_text(v)) {
        return failure("变量 '" + name + "' 不是字符串，不能用 about 判断是否包含");
    }
    // Byte search over UTF-8 finds exactly the code point sequences; case matters. The
    // C library's search takes time linear in the text and the part together, where a
    // plain search can take their product (a long part that nearly matches everywhere).
    const std::string_view text = std::get<Text>(v).view();
    return value_of(sub.empty() || ::memmem(text.data(), text.size(), sub.data(), sub.size()) != nullptr);
}

// Full Unicode case mapping with the root locale: ß becomes SS, İ becomes i̇. Out of line,
// so that the common ASCII change below stays small. Nothing for the rare text too long to
// be mapped in pieces.
[[gnu::noinline]] std::optional<Text> unicode_case(std::string_view text, bool upper) {
    std::optional<std::string> mapped = full_case_mapping(text, upper);
    if (!mapped) {
        return std::nullopt;
    }
    claim_memory(mapped->size());  // the variable's own copy
    return Text(*mapped);
}

[[gnu::noinline]] Outcome not_a_text(const std::string& name, bool upper) {
    return fail_bare(upper ? "变量 '" + name + "' 不是字符串，不能转大写（/str/" + name + "/b/）"
                           : "变量 '" + name + "' 不是字符串，不能转小写（/str/" + name + "/s/）");
}

// ASCII letters change in place; a text with any other character takes the full mapping.
Outcome change_case(const std::string& name, Value& v, bool upper) {
    if (!is_text(v)) {
        return not_a_text(name, upper);
    }
    Text& text = std::get<Text>(v);
    if (text.change_ascii_case(upper)) {
        return std::nullopt;
    }
    std::optional<Text> changed = unicode_case(text.view(), upper);
    if (!changed) {
        return fail_bare("变量 '" + name + "' 的文字太长，又找不到可以分段转换的地方，没法" + (upper ? "转大写" : "转小写"));
    }
    text = std::move(*changed);
    return std::nullopt;
}

Outcome over_budget(MemoryBudget& budget) { return fail_bare(memory_error_message(budget.limit())); }

[[gnu::noinline]] Outcome append_item(const std::string& name, const Node& node, Value& v, const Env& env, MemoryBudget* budget) {
    if (!is_list(v)) {
        return fail_bare("变量 '" + name + "' 不是列表，不能用 and 追加（/str/" + name + "/and/...）");
    }
    Value item = node.more().item_shape ? _str_item_value(*node.more().item_shape, env) : _str_item_value(node.more().item.value_or(""), env);
    if (budget && !budget->allows(stored_bytes(item))) {
        return over_budget(*budget);
    }
    const bool holds_list = is_list(item);
    std::get<ListPtr>(v)->items.push_back(std::move(item));
    if (holds_list) {
        note_list_holder(std::get<ListPtr>(v));
    }
    return std::nullopt;
}

// The item of an append or replacement when it is a whole number, where it stands; null
// otherwise.
const Value* whole_number_item(const Node& node, const Env& env) {
    const ItemShape* shape = node.more().item_shape.get();
    if (!shape) {
        return nullptr;
    }
    const Value* v = shape->constant ? &*shape->constant : env.find(shape->sym);
    return v && is_int(*v) ? v : nullptr;
}

[[gnu::noinline]] Outcome replace_item(const std::string& name, const Node& node, Value& v, const Env& env, MemoryBudget* budget) {
    if (!is_list(v)) {
        return fail_bare("变量 '" + name + "' 不是列表，不能用 take 替换（/str/" + name + "/take/.../to/...）");
    }
    auto& items = std::get<ListPtr>(v)->items;
    const Int index = node.more().index.value_or(0);
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        return fail_bare("列表 '" + name + "' 没有第 " + std::to_string(index) + " 位（下标从 0 起，范围 0~" +
                         std::to_string(static_cast<Int>(items.size()) - 1) + "）");
    }
    Value& element = items[static_cast<size_t>(index)];
    if (const Value* given = whole_number_item(node, env); given && is_int(element)) {
        *std::get_if<Int>(&element) = *std::get_if<Int>(given);  // a number over a number, the commonest case
        return std::nullopt;
    }
    Value item = node.more().item_shape ? _str_item_value(*node.more().item_shape, env) : _str_item_value(node.more().item.value_or(""), env);
    // The element's slot is there already: only a text's characters take more memory.
    if (budget && is_text(item) && !budget->allows(stored_bytes(item))) {
        return over_budget(*budget);
    }
    const bool holds_list = is_list(item);
    element = std::move(item);
    if (holds_list) {
        note_list_holder(std::get<ListPtr>(v));
    }
    return std::nullopt;
}

}  // namespace

// /len/<name> | /str/<name>/<digits> | /str/<name>/about/<text>
std::optional<StrRead> _match_str_read_val(std::string_view text) {
    if (auto m = len_pattern().search(text)) {
        return StrRead{StrReadKind::len, std::string((*m)[1]), 0, {}};
    }
    if (auto m = char_pattern().search(text)) {
        return StrRead{StrReadKind::chr, std::string((*m)[1]), read_digits((*m)[2]), {}};
    }
    if (auto m = about_pattern().search(text)) {
        return StrRead{StrReadKind::about, std::string((*m)[1]), 0, std::string((*m)[2])};
    }
    return std::nullopt;
}

EvalResult _eval_str_read(const StrRead& read, const Env& env) {
    const Value* v = env.find(sym_or(read.sym, read.name));
    if (!v) {
        return failure(undefined_variable(read.name));
    }
    switch (read.kind) {
        case StrReadKind::len:
            return read_length(read.name, *v);
        case StrReadKind::chr:
            return read_char(read.name, read.index, *v);
        case StrReadKind::about:
            return read_about(read.name, read.sub, *v);
    }
    return failure(undefined_variable(read.name));
}

std::optional<EvalResult> _eval_str_read(std::string_view text, const Env& env) {
    auto read = _match_str_read_val(text);
    if (!read) {
        return std::nullopt;
    }
    return _eval_str_read(*read, env);
}

// The rewrites first, then the reads; nothing when the text is no string command.
NodePtr _parse_str_command(std::string_view text, int line) {
    if (!text.starts_with("/str/") && !text.starts_with("/len/")) {
        return nullptr;
    }
    for (const auto& form : rewrite_forms()) {
        if (auto m = form.pattern.search(text)) {
            return rewrite_node(form, *m, line);
        }
    }
    if (auto read = _match_str_read_val(text)) {
        return read_node(*read, line);
    }
    return nullptr;
}

// a string or list command on a line of its own
Recognition recognise_string_command(LineContext& ctx) {
    if (NodePtr node = _parse_str_command(ctx.text, ctx.line)) {
        return Recognition::of(std::move(node));
    }
    return Recognition::declined();
}

// A read on a line of its own always prints its value, in the default colour.
Outcome exec_str_read(Node& node, Walk& walk) {
    EvalResult r = _eval_str_read(read_of(node), walk.env);
    if (!r.ok()) {
        return fail_bare(std::move(r.error));
    }
    _emit_output(to_text(*r.value), std::nullopt, walk.env, walk.output);
    return std::nullopt;
}

Outcome exec_str_mutate(Node& node, Walk& walk) { return _exec_str_mutate(node, walk.env, &walk.budget); }

Outcome _exec_str_mutate(const Node& node, Env& env, MemoryBudget* budget) {
    static const std::string no_name;
    const std::string& name = node.ref ? *node.ref : no_name;
    Value* v = env.find(sym_or(node.sym, name));
    if (!v) {
        return fail_bare(undefined_variable(name));
    }
    switch (node.type) {
        case NodeKind::STR_UPPER:
            return change_case(name, *v, true);
        case NodeKind::STR_LOWER:
            return change_case(name, *v, false);
        case NodeKind::STR_APPEND:
            return append_item(name, node, *v, env, budget);
        case NodeKind::STR_SETAT:
            return replace_item(name, node, *v, env, budget);
        default:
            return std::nullopt;
    }
}

// Quoted text, number, an entry's value (shared, so a list goes in as itself), else the
// text as written: a bare word is appended as a text.
ItemShape _item_shape(std::string_view item) {
    item = trim(item);
    const bool quoted = !item.empty() && ((item.front() == '"' && item.back() == '"') ||
                                          (item.front() == '\'' && item.back() == '\''));
    ItemShape shape;
    shape.text = std::string(item);
    if (quoted) {
        shape.constant = std::string(item.size() >= 2 ? item.substr(1, item.size() - 2) : "");
    } else if (auto n = number_from_text(item)) {
        shape.constant = *n;
    } else {
        shape.sym = intern(item);
    }
    return shape;
}

Value _str_item_value(const ItemShape& item, const Env& env) {
    if (item.constant) {
        return *item.constant;
    }
    if (const Value* v = env.find(item.sym)) {
        return *v;
    }
    return item.text;
}

Value _str_item_value(std::string_view item, const Env& env) {
    item = trim(item);
    const bool quoted = !item.empty() && ((item.front() == '"' && item.back() == '"') ||
                                          (item.front() == '\'' && item.back() == '\''));
    if (quoted) {
        return std::string(item.size() >= 2 ? item.substr(1, item.size() - 2) : "");
    }
    if (auto n = number_from_text(item)) {
        return *n;
    }
    if (const Value* v = env.find(item)) {
        return *v;
    }
    return std::string(item);
}

}  // namespace vok
