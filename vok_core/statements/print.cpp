// print: literal texts, numbers as written, variables, list elements and joined texts,
// each in the default colour or a colour code written after `c=`.

#include <algorithm>
#include <limits>
#include <memory>

#include "statements/families.h"
#include "engine/output.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

enum class Shape { literal, str_ref, list_element, plain_ref, number, joined, len, chr, about };

struct PrintForm {
    std::unique_ptr<Regex> pattern;
    Shape shape;
    bool coloured;  // the last group is the colour
};

#define VOK_P "^print\\s*\\(\\s*"
#define VOK_NAME_G "([A-Za-z_][A-Za-z0-9_]*)"
#define VOK_C "\\s*c\\s*=\\s*(\\d+)"

// The forms in the order they are tried; the first that matches the whole line decides.
const std::vector<PrintForm>& print_forms() {
    static const auto* forms = new std::vector<PrintForm>([] {
        std::vector<PrintForm> f;
        auto add = [&f](const char* re, Shape shape, bool coloured) { f.push_back({std::make_unique<Regex>(re), shape, coloured}); };
        add(VOK_P "\"([^\"]*)\"\\s*\\)" VOK_C "\\s*$", Shape::literal, true);              // print("text") c=31
        add(VOK_P "\"([^\"]*)\"\\s*\\)\\s*$", Shape::literal, false);                      // print("text")
        add(VOK_P "str\\s+" VOK_NAME_G "\\s*\\)" VOK_C "\\s*$", Shape::str_ref, true);     // print(str a) c=31
        add(VOK_P "str\\s+" VOK_NAME_G "\\s*\\)\\s*$", Shape::str_ref, false);             // print(str a)
        add(VOK_P "int\\s+(\\d+)\\s+" VOK_NAME_G "\\s*\\)\\s*$", Shape::list_element, false);      // print(int 0 a)
        add(VOK_P "int\\s+(\\d+)\\s+" VOK_NAME_G "\\s*\\)" VOK_C "\\s*$", Shape::list_element, true);
        add(VOK_P VOK_NAME_G "\\s*\\)\\s*$", Shape::plain_ref, false);                     // print(a)
        add(VOK_P VOK_NAME_G "\\s*\\)" VOK_C "\\s*$", Shape::plain_ref, true);             // print(a) c=31
        add(VOK_P "(-?\\d+(?:\\.\\d+)?)\\s*\\)" VOK_C "\\s*$", Shape::number, true);        // print(3.50) c=31
        add(VOK_P "(-?\\d+(?:\\.\\d+)?)\\s*\\)\\s*$", Shape::number, false);                // print(007)
        // The inside starts on a non-blank and ends on one: no run of blanks is gone over twice.
        // (A line that only matched with blanks inside holds no "and" and was no join anyway.)
        add("^print\\s*+\\(\\s*+(.*?\\S)\\s*+\\)(?:" VOK_C ")?\\s*$", Shape::joined, false);      // print("a"and b)
        add(VOK_P "/len/" VOK_NAME_G "\\s*\\)\\s*$", Shape::len, false);                    // print(/len/a)
        add(VOK_P "/str/" VOK_NAME_G "/(\\d+)\\s*\\)\\s*$", Shape::chr, false);             // print(/str/a/0)
        add(VOK_P "/str/" VOK_NAME_G "/about/(.(?:.*?\\S)?\?)\\s*+\\)\\s*$", Shape::about, false);  // print(/str/a/about/x)
        return f;
    }());
    return *forms;
}

#undef VOK_P
#undef VOK_NAME_G
#undef VOK_C

// What stands right inside `print(`, to pass over the forms that cannot match without
// running their patterns. Only ASCII blanks are skipped: where a byte above 0x7F stands
// (a blank or a digit beyond ASCII, perhaps), every form is tried.
struct Opening {
    bool bracket = false;  // `print`, blanks, then `(`
    bool known = true;     // false: try every form
    char first = 0;        // the first byte after `(` and its blanks (0 at the end)
    bool has_equals = false;
};

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t skip_ascii_blanks(std::string_view text, size_t i) {
    while (i < text.size() && is_ascii_blank(text[i])) {
        ++i;
    }
    return i;
}

Opening opening_of(std::string_view text) {
    Opening o;
    if (!text.starts_with("print")) {
        return o;  // every form begins with `print`
    }
    o.has_equals = text.find('=') != std::string_view::npos;
    size_t i = skip_ascii_blanks(text, 5);  // past "print"
    if (i < text.size() && static_cast<unsigned char>(text[i]) > 0x7F) {
        o.known = false;
        return o;
    }
    if (i == text.size() || text[i] != '(') {
        return o;
    }
    o.bracket = true;
    i = skip_ascii_blanks(text, i + 1);
    if (i < text.size()) {
        o.first = text[i];
        o.known = static_cast<unsigned char>(o.first) <= 0x7F;
    }
    return o;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A variable name as a joined print reads it: ASCII letters, digits and _, not led by a digit.
bool is_ascii_name(std::string_view s) {
    return !s.empty() && (is_ascii_letter(s.front()) || s.front() == '_') &&
           std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_letter(c) || c == '_' || (c >= '0' && c <= '9'); });
}

// False only when the form's pattern cannot match a text with this opening.
bool worth_trying(const PrintForm& form, const Opening& o) {
    if (!o.known) {
        return true;
    }
    if (!o.bracket || (form.coloured && !o.has_equals)) {
        return false;
    }
    const char c = o.first;
    switch (form.shape) {
        case Shape::literal:
            return c == '"';
        case Shape::str_ref:
            return c == 's';
        case Shape::list_element:
            return c == 'i';
        case Shape::plain_ref:
            return is_ascii_letter(c) || c == '_';
        case Shape::number:
            return c == '-' || (c >= '0' && c <= '9');
        case Shape::joined:
            return true;
        case Shape::len:
        case Shape::chr:
        case Shape::about:
            return c == '/';
    }
    return true;
}

NodePtr node_for(const PrintForm& form, const Match& m, int line) {
    const NodeKind kind = form.coloured ? NodeKind::PRINT_C : NodeKind::PRINT;
    auto node = make_node(kind, line);
    switch (form.shape) {
        case Shape::literal:
        case Shape::number:
            node->text = std::string(m[1]);
            break;
        case Shape::str_ref:
        case Shape::plain_ref:
            node->ref = std::string(m[1]);
            node->sym = intern(m[1]);
            node->str_mode = form.shape == Shape::str_ref;
            break;
        case Shape::list_element:
            node->edit_more().list_index = read_digits(m[1]);
            node->ref = std::string(m[2]);
            node->sym = intern(m[2]);
            break;
        case Shape::joined: {
            if (m[1].find("and") == std::string_view::npos) {
                return nullptr;
            }
            auto parts = _parse_concat_parts(m[1]);
            if (!parts) {
                return nullptr;
            }
            node->concat = std::move(*parts);
            if (m.has(2)) {
                node->type = NodeKind::PRINT_C;
                node->set_color(read_digits(m[2]));
            }
            return node;
        }
        case Shape::len:
            node->type = NodeKind::STR_LEN;
            node->ref = std::string(m[1]);
            return node;
        case Shape::chr:
            node->type = NodeKind::STR_CHAR;
            node->ref = std::string(m[1]);
            node->edit_more().index = read_digits(m[2]);
            return node;
        case Shape::about:
            node->type = NodeKind::STR_ABOUT;
            node->ref = std::string(m[1]);
            node->edit_more().sub = std::string(m[2]);
            return node;
    }
    if (form.coloured) {
        node->set_color(read_digits(m[m.size() - 1]));
    }
    return node;
}

// A printed text is charged to the run before it grows, so a list of big texts, or one
// that holds the same big text many times, ends with the memory error instead of taking
// all the machine has.
void append_charged(std::string& out, std::string_view piece) {
    claim_memory(piece.size());
    out.append(piece);
}

// The form of a list of millions takes a while, so a stop asked for meanwhile is heeded.
constexpr size_t STOP_LOOK_MASK = (1u << 12) - 1;

void stop_if_asked(const Env& env) {
    if (env.host.interrupt && env.host.interrupt->load(std::memory_order_relaxed)) {
        throw RunAbort{RunAbort::Kind::interrupt, {}};
    }
}

// A list prints its elements' text forms run together, or joined by "," with `str`.
std::string list_print_form(const List& list, std::string_view separator, const Env& env) {
    std::string out;
    for (size_t i = 0; i < list.items.size(); ++i) {
        if ((i & STOP_LOOK_MASK) == STOP_LOOK_MASK) {
            stop_if_asked(env);
        }
        if (i > 0) {
            append_charged(out, separator);
        }
        const Value& item = list.items[i];
        append_charged(out, is_text(item) ? std::get<Text>(item).view() : std::string_view(to_text(item)));
    }
    return out;
}

std::string undefined_variable(const std::string& name) { return "变量 '" + name + "' 未定义"; }

Outcome print_joined(const std::vector<ConcatPart>& parts, std::optional<int> color, Walk& walk) {
    std::string text;
    for (const auto& part : parts) {
        if (!part.is_ref) {
            append_charged(text, part.text ? std::string_view(*part.text) : std::string_view());
            continue;
        }
        const Value* v = part.sym != NO_SYM ? walk.env.find(part.sym) : walk.env.find(part.text.value_or(""));
        if (!v) {
            return fail(ERR_ENTITY, undefined_variable(part.name()));
        }
        if (is_text(*v)) {
            append_charged(text, std::get<Text>(*v).view());
        } else {
            append_charged(text, is_list(*v) ? list_print_form(*std::get<ListPtr>(*v), "", walk.env) : to_text(*v));
        }
    }
    _emit_output(std::move(text), color, walk.env, walk.output);
    return std::nullopt;
}

Outcome print_list_element(const Node& node, const Value& v, std::optional<int> color, Walk& walk) {
    const std::string& name = *node.ref;
    const Int index = *node.more().list_index;
    if (!is_list(v)) {
        return fail(ERR_TYPE, "'" + name + "' 不是列表，不能用 print(int " + std::to_string(index) + " " + name + ")");
    }
    const auto& items = std::get<ListPtr>(v)->items;
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        return fail(ERR_ENTITY, "列表 '" + name + "' 没有第 " + std::to_string(index) + " 个元素（范围 0~" +
                                    std::to_string(static_cast<Int>(items.size()) - 1) + "）");
    }
    _emit_output(to_text(items[index]), color, walk.env, walk.output);
    return std::nullopt;
}

}  // namespace

NodePtr _match_print_forms(std::string_view text, int line, std::initializer_list<int> forms) {
    const auto& all = print_forms();
    const Opening opening = opening_of(text);
    for (int number : forms) {
        const PrintForm& form = all.at(static_cast<size_t>(number - 1));
        if (!worth_trying(form, opening)) {
            continue;
        }
        if (auto m = form.pattern->search(text)) {
            if (NodePtr node = node_for(form, *m, line)) {
                return node;
            }
        }
    }
    return nullptr;
}

Int read_digits(std::string_view digits) {
    return int_from_digits(digits).value_or(std::numeric_limits<Int>::max());
}

std::optional<std::vector<ConcatPart>> _parse_concat_parts(std::string_view inside) {
    if (inside.find("and") == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<ConcatPart> parts;
    for (auto piece : split(inside, "and")) {
        piece = trim(piece);
        if (piece.empty()) {
            return std::nullopt;
        }
        const bool quoted = (piece.front() == '"' && piece.back() == '"') || (piece.front() == '\'' && piece.back() == '\'');
        if (quoted) {
            parts.push_back({false, NO_SYM, std::string(piece.size() >= 2 ? piece.substr(1, piece.size() - 2) : "")});
        } else if (is_ascii_name(piece)) {
            parts.push_back({true, intern(piece), std::nullopt});
        } else {
            return std::nullopt;
        }
    }
    return parts;
}

// print(...) in one of its forms, else the two refusals, else declined.
Recognition recognise_print(LineContext& ctx) {
    const std::string_view text = ctx.text;
    if (!text.starts_with("print")) {
        return Recognition::declined();
    }
    const Opening opening = opening_of(text);
    for (const auto& form : print_forms()) {
        if (!worth_trying(form, opening)) {
            continue;
        }
        if (auto m = form.pattern->search(text)) {
            if (NodePtr node = node_for(form, *m, ctx.line)) {
                return Recognition::of(std::move(node));
            }
        }
    }
    static const Regex rewriting{"^print\\s*\\(\\s*/str/[A-Za-z_][A-Za-z0-9_]*(?:/b/|/s/|/and/|/take/).*\\)$"};
    if (rewriting.search(text)) {
        return Recognition::error(compose(
            ERR_SYNTAX, std::string(text) +
                            "（/str/名字/b/、/s/、/and/、/take/.../to/ 是改写语句，不能放进 print()。请单独写命令（如 /str/a/b/）后再用 "
                            "print(a) 查看结果）"));
    }
    if (text.starts_with("print(")) {
        const std::string_view rest = trim(text.substr(6));
        if (rest.find("/m/") != std::string_view::npos || rest.find("sm:") != std::string_view::npos ||
            rest.find("按钮") != std::string_view::npos) {
            return Recognition::error(
                compose(ERR_SYNTAX, std::string(text) + "（VOK 一行只能写一条语句，请把 print 和后面的语句分行写）"));
        }
    }
    return Recognition::declined();
}

// Inside bodies the joined print comes before every other form, and the string reads and
// the refusals are not known.
Recognition recognise_print_inline(LineContext& ctx) {
    NodePtr node = _match_print_forms(ctx.text, ctx.line, {11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    return node ? Recognition::of(std::move(node)) : Recognition::declined();
}

Outcome exec_print(Node& node, Walk& walk) {
    std::optional<int> color;
    if (node.type == NodeKind::PRINT_C) {
        const Int code = node.color().value_or(0);
        if (code < 30 || code > 37) {
            return fail(ERR_TYPE, "色号 " + std::to_string(code) + " 超出范围（可用 30-37）");
        }
        color = static_cast<int>(code);
    }
    if (node.concat) {
        return print_joined(*node.concat, color, walk);
    }
    if (node.text) {
        _emit_output_of(*node.text, color, walk.env, walk.output);
        return std::nullopt;
    }
    static const std::string no_name;
    const std::string& name = node.ref ? *node.ref : no_name;
    const Value* v = walk.env.find(sym_or(node.sym, name));
    if (!v) {
        return fail(ERR_ENTITY, undefined_variable(name));
    }
    if (node.more().list_index) {
        return print_list_element(node, *v, color, walk);
    }
    if (is_list(*v)) {
        const bool with_str = node.str_mode.value_or(false);
        _emit_output(list_print_form(*std::get<ListPtr>(*v), with_str ? "," : "", walk.env), color, walk.env, walk.output);
        return std::nullopt;
    }
    _emit_output(to_text(*v), color, walk.env, walk.output);
    return std::nullopt;
}

}  // namespace vok
