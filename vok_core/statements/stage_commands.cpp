// Stage commands: /h/ hides an object, /L/ shows it, /m/ moves it at once, sm:/m/ and
// /sm/ slide it (the stage animates the move record), /xym/ steps it along one axis
// through the xym library, and /e/ binds the body that runs when something touches it.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "statements/families.h"
#include "base/pattern.h"
#include "base/text.h"
#include "libraries/xym.h"

namespace vok {
namespace {

#define VOK_NAME_G "([A-Za-z_][A-Za-z0-9_]*)"
#define VOK_COORD "(-?\\d+|[A-Za-z_][A-Za-z0-9_]*)"
#define VOK_XY "/x\\s*=\\s*" VOK_COORD "\\s*/\\s*y\\s*=\\s*" VOK_COORD "\\s*$"

const Regex& slide_re() {  // sm:/m/<name>/x=<coord>/y=<coord>
    static const Regex re{"^sm:/m/" VOK_NAME_G VOK_XY};
    return re;
}
const Regex& slide2_re() {  // /sm/<name>/x=<coord>/y=<coord>
    static const Regex re{"^/sm/" VOK_NAME_G VOK_XY};
    return re;
}
const Regex& jump_re() {  // /m/<name>/x=<coord>/y=<coord>
    static const Regex re{"^/m/" VOK_NAME_G VOK_XY};
    return re;
}

#undef VOK_NAME_G
#undef VOK_COORD
#undef VOK_XY

NodePtr move_node(const Match& m, bool smooth, int line) {
    auto node = make_node(NodeKind::MOVE, line);
    node->name = std::string(m[1]);
    node->edit_more().x = _coord_node(m[2]);
    node->edit_more().y = _coord_node(m[3]);
    node->smooth = smooth;
    return node;
}

// The wordings of one slide form: its prefix, pattern, and what a missing import and a
// malformed line say (with the line number at top level, without it inside bodies).
struct SlideForm {
    std::string_view prefix;
    const Regex& (*pattern)();
    std::string import_name;
    std::string hint;
};

const SlideForm SM_SLIDE{"sm:/m/", slide_re, "sm", "（正确写法: sm:/m/名字/x=N/y=M）"};
const SlideForm SLOWMOVE_SLIDE{"/sm/", slide2_re, "slowmove", "（正确写法: /sm/名字/x=N/y=M）"};

std::string slide_import_message(const SlideForm& form, std::optional<int> line) {
    const std::string what = form.import_name == "sm" ? "sm" : "/sm/";
    std::string detail = what + " 滑动语法需要先 import " + form.import_name;
    if (line) {
        detail += "（在第 " + std::to_string(*line) + " 行之前加一行 import " + form.import_name + "）";
    }
    return compose(ERR_LIB, detail);
}

Recognition slide(const SlideForm& form, std::string_view text, int line, bool imported, bool top_level) {
    if (!text.starts_with(form.prefix)) {
        return Recognition::declined();
    }
    auto m = form.pattern().search(text);
    if (!m) {
        return Recognition::error(compose(ERR_SYNTAX, std::string(text) + form.hint));
    }
    if (!imported) {
        return Recognition::error(slide_import_message(form, top_level ? std::optional(line) : std::nullopt));
    }
    return Recognition::of(move_node(*m, true, line));
}

Recognition jump(std::string_view text, int line) {
    if (!text.starts_with("/m/")) {
        return Recognition::declined();
    }
    if (auto m = jump_re().search(text)) {
        return Recognition::of(move_node(*m, false, line));
    }
    return Recognition::error(
        compose(ERR_SYNTAX, std::string(text) + "（正确写法: /m/名字/x=N/y=M 或音乐 /m/\"歌.mp3\"/m/）"));
}

NodePtr hide_node(std::string_view text, int line) {
    static const Regex hide_re{"^/h/([A-Za-z_][A-Za-z0-9_]*)/h/$"};
    auto m = hide_re.search(text);
    if (!m) {
        return nullptr;
    }
    auto node = make_node(NodeKind::HIDE, line);
    node->edit_more().target = std::string((*m)[1]);
    return node;
}

// /L/<name>/L/; a lower-case l in either mark is a case error, anything else a syntax one.
Recognition show(std::string_view text, int line) {
    static const Regex show_re{"^/L/([A-Za-z_][A-Za-z0-9_]*)/L/$"};
    static const Regex any_case_re{"^/[lL]/([A-Za-z_][A-Za-z0-9_]*)/[lL]/$"};
    if (!text.starts_with("/L/") && !text.starts_with("/l/")) {
        return Recognition::declined();
    }
    if (auto m = show_re.search(text)) {
        auto node = make_node(NodeKind::SHOW, line);
        node->edit_more().target = std::string((*m)[1]);
        return Recognition::of(std::move(node));
    }
    const std::string detail = std::string(text) + "（正确写法: /L/名字/L/，L 必须大写）";
    return Recognition::error(compose(any_case_re.search(text) ? ERR_CASE : ERR_SYNTAX, detail));
}

// The first record of that name in the registry; later namesakes are left alone.
StageObject* find_record(StageList& registry, const std::string& name) {
    for (const auto& record : registry) {
        if (record && record->name == name) {
            return record.get();
        }
    }
    return nullptr;
}

// A number as a coordinate: truncated toward zero; nothing when it is not a finite number.
std::optional<double> finite_number(const Value& v) {
    double d = 0;
    if (is_int(v)) {
        return static_cast<double>(std::get<Int>(v));
    }
    if (is_real(v)) {
        d = std::get<double>(v);
    } else if (is_bool(v)) {
        d = std::get<bool>(v) ? 1 : 0;
    } else if (is_text(v)) {
        auto read = text_as_real(std::get<Text>(v));
        if (!read) {
            return std::nullopt;
        }
        d = *read;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d)) {
        return std::nullopt;
    }
    return std::trunc(d);
}

double coordinate(const std::optional<Value>& coord, const Env& env, int lo, int hi) {
    const double d = coord ? _parse_coord(*coord, env) : 0;
    return _clamp(d, static_cast<double>(lo), static_cast<double>(hi));
}

// The statements of a tree in written order (a node, then its body, then its else branch,
// then the next node), walked with a stack of its own so that no nesting depth can
// exhaust the thread's stack. `enter` says whether a node's branches are walked.
template <typename Visit, typename Enter>
void walk_in_order(const NodeList& nodes, Visit visit, Enter enter) {
    std::vector<std::pair<const NodeList*, size_t>> open{{&nodes, 0}};
    while (!open.empty()) {
        auto& [list, next] = open.back();
        if (next == list->size()) {
            open.pop_back();
            continue;
        }
        const Node& node = *(*list)[next++];
        if (!visit(node)) {
            return;
        }
        if (enter(node)) {
            // The else branch goes on the stack first, so the body is walked before it.
            for (const NodeList* branch : {&node.more().else_body, &node.body}) {
                if (!branch->empty()) {
                    open.push_back({branch, 0});
                }
            }
        }
    }
}

// The first declaration of every object name in the tree, in written order: one walk
// serves every touch binding of the program.
std::map<std::string, Node*, std::less<>> first_declarations_in_tree(const NodeList& nodes) {
    std::map<std::string, Node*, std::less<>> first;
    walk_in_order(
        nodes,
        [&](const Node& node) {
            if (node.type == NodeKind::BUTTON || node.type == NodeKind::ITEM) {
                first.try_emplace(node.name.value_or(""), const_cast<Node*>(&node));
            }
            return true;
        },
        [](const Node&) { return true; });
    return first;
}

struct OrderWalk {
    const std::map<std::string, int>& first;
    std::vector<Diag>& errors;
};

void check_command_order(const Node& node, const std::set<std::string>& declared, OrderWalk& walk) {
    const std::string& name = node.more().target.value_or("");
    auto first = walk.first.find(name);
    if (first == walk.first.end() || declared.count(name)) {
        return;
    }
    const bool hide = node.type == NodeKind::HIDE;
    const std::string mark = hide ? "h" : "L";
    walk.errors.push_back({node.line, compose(hide ? ERR_ENTITY : ERR_GHOST,
                                              "不能提前" + std::string(hide ? "隐藏" : "显示") + " '" + name + "'（按钮 " +
                                                  name + " 在第 " + std::to_string(first->second) + " 行才声明，请把 /" +
                                                  mark + "/" + name + "/" + mark + "/ 写到它后面）")});
}

// Outside click bodies a hide or show must come after its object's declaration; a
// declaration inside a branch counts for what follows the branch. Nothing inside a click
// body is checked, so the walk does not enter one.
void walk_order(const NodeList& nodes, OrderWalk& walk) {
    std::set<std::string> declared;
    walk_in_order(
        nodes,
        [&](const Node& node) {
            if (node.type == NodeKind::BUTTON || node.type == NodeKind::ITEM) {
                declared.insert(node.name.value_or(""));
            } else if (node.type == NodeKind::HIDE || node.type == NodeKind::SHOW) {
                check_command_order(node, declared, walk);
            }
            return true;
        },
        [](const Node& node) {
            return node.type == NodeKind::IF || node.type == NodeKind::FOR_N || node.type == NodeKind::FOR_C;
        });
}

}  // namespace

Value _coord_node(std::string_view raw) {
    static const Regex digits_re{"^-?\\d+$"};
    const std::string_view text = trim(raw);
    if (digits_re.search(text)) {
        const bool negative = text.starts_with("-");
        const Int magnitude = read_digits(negative ? text.substr(1) : text);
        return negative ? -magnitude : magnitude;
    }
    return std::string(text);
}

double _parse_coord(const Value& coord, const Env& env) {
    if (!is_text(coord)) {
        return finite_number(coord).value_or(0);
    }
    const std::string_view text = std::get<Text>(coord);
    if (auto number = text_as_real(text)) {
        return std::isfinite(*number) ? std::trunc(*number) : 0;
    }
    if (const Value* v = env.find(text)) {
        return finite_number(*v).value_or(0);
    }
    return 0;
}

// /e/<name>/e/ or /e/<name>/e/#<statement>: what runs when something touches <name>
Recognition recognise_touch(LineContext& ctx) {
    static const Regex touch_re{"^/e/([A-Za-z_][A-Za-z0-9_]*)/e/(?:#(.*))?$"};
    if (!ctx.text.starts_with("/e/")) {
        return Recognition::declined();
    }
    auto m = touch_re.search(ctx.text);
    if (!m) {
        return Recognition::error(
            compose(ERR_SYNTAX, "触碰事件写法: /e/按钮名或物品名/e/#print(\"...\")（# 后是触碰时执行的语句）"));
    }
    auto node = make_node(NodeKind::TOUCH, ctx.line);
    node->edit_more().target = std::string((*m)[1]);
    const std::string_view statement = trim((*m)[2]);
    if (!statement.empty()) {
        Recognition body = _parse_inline_stmt(statement, ctx.line, ctx.imports, IN_BODY);
        if (body.outcome != Recognition::Outcome::node || !body.node) {
            return Recognition::error(compose(ERR_SIGNAL, "触碰事件语句无法识别: " + std::string(statement)));
        }
        node->body.push_back(std::move(body.node));
    }
    return Recognition::of(std::move(node));
}

// /xym/<name>/x+<n>: offered to the imported libraries once xym is one of them
Recognition recognise_xym(LineContext& ctx) {
    if (!ctx.text.starts_with("/xym/")) {
        return Recognition::declined();
    }
    if (!ctx.imports.has_lib("xym")) {
        return Recognition::error(compose(ERR_LIB, "坐标移动需要先 import xym（在上一行加 import xym）"));
    }
    LibTry tried = _try_lib_parse(ctx.text, ctx.line, ctx.imports.sm, ctx.imports.libs);
    if (tried.node) {
        return Recognition::of(std::move(tried.node));
    }
    return Recognition::error(compose(ERR_SYNTAX, tried.message.empty() ? XYM_FORMAT_HINT : tried.message));
}

// /h/<name>/h/; inside bodies a malformed hide has no message of its own and goes on to
// later steps.
Recognition recognise_hide(LineContext& ctx) {
    if (!ctx.text.starts_with("/h/")) {
        return Recognition::declined();
    }
    if (NodePtr node = hide_node(ctx.text, ctx.line)) {
        return Recognition::of(std::move(node));
    }
    if (ctx.place != ON_LINE) {
        return Recognition::declined();
    }
    std::string_view inner = ctx.text.substr(3);
    while (inner.ends_with("/")) {
        inner.remove_suffix(1);
    }
    const std::string line(ctx.text);
    if (!inner.empty() && !is_name(inner)) {
        return Recognition::error(compose(ERR_TARGET, line + "（正确写法: /h/名字/h/，名字须字母开头）"));
    }
    return Recognition::error(compose(ERR_BRACKET, line + "（正确写法: /h/名字/h/，结尾别忘了 /h/）"));
}

// /L/<name>/L/
Recognition recognise_show(LineContext& ctx) { return show(ctx.text, ctx.line); }

// sm:/m/<name>/x=<coord>/y=<coord>, after import sm or import slowmove
Recognition recognise_slide(LineContext& ctx) {
    return slide(SM_SLIDE, ctx.text, ctx.line, ctx.imports.sm, ctx.place == ON_LINE);
}

// /sm/<name>/x=<coord>/y=<coord>, after import sm or import slowmove
Recognition recognise_slide2(LineContext& ctx) {
    return slide(SLOWMOVE_SLIDE, ctx.text, ctx.line, ctx.imports.sm, ctx.place == ON_LINE);
}

// /m/<name>/x=<coord>/y=<coord> (the music forms of /m/ are tried before this one)
Recognition recognise_jump(LineContext& ctx) { return jump(ctx.text, ctx.line); }

Outcome exec_hide_show(Node& node, Walk& walk) {
    const std::string name = node.more().target.value_or("");
    const bool hide = node.type == NodeKind::HIDE;
    StageObject* record = find_record(walk.registry, name);
    if (!record) {
        return hide ? fail(ERR_ENTITY, "找不到名为 '" + name + "' 的东西，无法隐藏")
                    : fail(ERR_GHOST, "找不到名为 '" + name + "' 的东西，无法显示");
    }
    record->hidden = hide;
    return std::nullopt;
}

Outcome exec_move(Node& node, Walk& walk) {
    if (auto taken = move_takeover(node, walk)) {
        return *taken;
    }
    const double x = coordinate(node.more().x, walk.env, X_MIN, X_MAX);
    const double y = coordinate(node.more().y, walk.env, Y_MIN, Y_MAX);
    const std::string name = node.name.value_or("");
    StageObject* record = find_record(walk.registry, name);
    if (!record) {
        return fail(ERR_ENTITY, "找不到名为 '" + name + "' 的按钮，无法移动");
    }
    if (!node.smooth.value_or(false)) {
        record->x = x;
        record->y = y;
        return std::nullopt;
    }
    // The stage animates the slide from wherever the record stands when the run ends.
    walk.moves.push_back({name, static_cast<Int>(x), static_cast<Int>(y), true, node.more().duration, true});
    return std::nullopt;
}

// A hide or show (a line's own statement) must name an object declared somewhere.
void check_stage_targets(ProgramView& program) {
    const std::map<std::string, int> declared = _first_declarations(program.flat);
    for (const auto& entry : program.flat) {
        const NodePtr& node = entry.node;
        if (!node || (node->type != NodeKind::HIDE && node->type != NodeKind::SHOW)) {
            continue;
        }
        const std::string name = node->more().target.value_or("");
        if (declared.count(name)) {
            continue;
        }
        program.errors.push_back({entry.line, node->type == NodeKind::HIDE
                                                  ? compose(ERR_ENTITY, "找不到名为 '" + name + "' 的东西，无法隐藏（/h/ 只能隐藏已声明的按钮）")
                                                  : compose(ERR_GHOST, "找不到名为 '" + name + "' 的东西，无法显示（/L/ 只能显示已声明的按钮）")});
    }
}

// Each /e/ gives its body to the first declaration of its object in the tree, wherever
// that stands; a later /e/ for the same object replaces the body.
void bind_touch_events(ProgramView& program) {
    const bool any = std::any_of(program.flat.begin(), program.flat.end(), [](const FlatEntry& entry) {
        return entry.node && entry.node->type == NodeKind::TOUCH;
    });
    if (!any) {
        return;
    }
    const auto declarations = first_declarations_in_tree(program.tree);
    for (const auto& entry : program.flat) {
        const NodePtr& node = entry.node;
        if (!node || node->type != NodeKind::TOUCH) {
            continue;
        }
        const std::string name = node->more().target.value_or("");
        if (auto found = declarations.find(name); found != declarations.end()) {
            found->second->edit_more().touch = node->body;
            continue;
        }
        program.errors.push_back({entry.line, compose(ERR_ENTITY, "找不到名为 '" + name +
                                                                      "' 的东西，无法绑定触碰事件（/e/ 要写在按钮/物品声明之后）")});
    }
}

void check_stage_order(ProgramView& program) {
    const std::map<std::string, int> first = _first_declarations(program.flat);
    OrderWalk walk{first, program.errors};
    walk_order(program.tree, walk);
}

}  // namespace vok
