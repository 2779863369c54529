// Stage object declarations: buttons (/bot/) that take clicks and items (/p/) that do not,
// the older one-line `按钮` form, their click bodies, the program-wide name checks and the
// highlight switch botlight_0 / botlight_1.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "statements/families.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {

const StageObject BUTTON_DEFAULTS{};

namespace {

const std::string BOT_HINT = "（正确写法: /bot/名字/txt/内容/c=色号/x=坐标/y=坐标）";
const std::string ATTR_HINT = "（可用 c= / x= / y= / img=）";

// What the attribute part of a declaration has gathered so far.
struct Attributes {
    StageObject& fields;
    bool started = false;  // an attribute was seen: later segments may no longer be text
};

Int signed_digits(std::string_view text) {
    const bool negative = text.starts_with("-");
    const Int magnitude = read_digits(negative ? text.substr(1) : text);
    return negative ? -magnitude : magnitude;
}

// A colour code as the record keeps it; codes beyond an int are out of range all the same.
double clamped(std::string_view digits, int lo, int hi) {
    return static_cast<double>(_clamp<Int>(signed_digits(digits), lo, hi));
}

// c=<digits>, x=<-digits>, y=<-digits>, img=<path> / 图=<path>; an error message or nothing.
std::optional<std::string> take_attribute(const std::string& key, std::string_view value, StageObject& fields) {
    static const Regex digits_re{"^\\d+$"};
    static const Regex signed_re{"^-?\\d+$"};
    if (key == "c") {
        if (!digits_re.search(value)) {
            return "按钮色号必须是整数: c=" + std::string(value);
        }
        fields.color = read_digits(value);
    } else if (key == "x" || key == "y") {
        if (!signed_re.search(value)) {
            return compose(ERR_SYNTAX, "按钮坐标必须是整数: " + key + "=" + std::string(value));
        }
        if (key == "x") {
            fields.x = clamped(value, X_MIN, X_MAX);
        } else {
            fields.y = clamped(value, Y_MIN, Y_MAX);
        }
    } else {
        fields.image = _unquote(value);
    }
    return std::nullopt;
}

// One segment after /txt/: text, an attribute, or an error message.
std::optional<std::string> take_segment(const std::string& segment, Attributes& attrs, std::string& label) {
    static const Regex attr_re{"^(c|x|y|img|图)\\s*=\\s*(.*)$", true};
    static const Regex bad_attr_re{"^([^\\s=]+)\\s*="};
    const std::string_view trimmed = trim(segment);
    if (auto m = attr_re.search(trimmed)) {
        attrs.started = true;
        std::string key = ascii_lower((*m)[1]);
        return take_attribute(key == "图" ? "img" : key, trim((*m)[2]), attrs.fields);
    }
    if (auto m = bad_attr_re.search(trimmed)) {
        return compose(ERR_SYNTAX, "无法识别的按钮属性: " + std::string((*m)[1]) + "=" + ATTR_HINT);
    }
    if (attrs.started) {
        return compose(ERR_SYNTAX, "无法识别的按钮属性: " + std::string(trimmed) + ATTR_HINT);
    }
    label += "/" + segment;
    return std::nullopt;
}

bool quoted_with(std::string_view s, char quote) { return !s.empty() && s.front() == quote && s.back() == quote; }

// The label: a literal, a variable (plain or after `str`), or a template filled in when
// drawn; an error message when it is none of these.
std::optional<std::string> classify_label(std::string_view label, StageObject& fields) {
    static const Regex str_name_re{"^str\\s+([A-Za-z_][A-Za-z0-9_]*)$"};
    static const Regex name_re{"^[A-Za-z_][A-Za-z0-9_]*$"};
    static const Regex template_re{"\\bstr\\s+[A-Za-z_][A-Za-z0-9_]*\\b|\\bstr\\s*\\("};
    if (label.empty()) {
        fields.text.clear();
        fields.text_kind = "lit";
    } else if (quoted_with(label, '"') || quoted_with(label, '\'')) {
        fields.text = std::string(label.size() >= 2 ? label.substr(1, label.size() - 2) : "");
        fields.text_kind = "lit";
    } else if (auto m = str_name_re.search(label)) {
        fields.text = std::string((*m)[1]);
        fields.text_kind = "var";
    } else if (name_re.search(label)) {
        fields.text = std::string(label);
        fields.text_kind = "var";
    } else if (template_re.search(label)) {
        fields.text = std::string(label);
        fields.text_kind = "interpolate";
    } else {
        return compose(ERR_TYPE, "按钮文字无法识别: " + std::string(label) +
                                     "（应为 \"文字\" / str 变量 / 变量 / 混合文字）");
    }
    return std::nullopt;
}

// A head that is not /bot/<name>/txt/ or /p/<name>/txt/: a bad name, a bad rest, or
// nothing (the line is left to the unrecognised-line pass).
BotLine malformed_head(std::string_view line) {
    static const Regex loose_head_re{"^/(bot|p)/([a-zA-Z0-9_]+)/"};
    auto m = loose_head_re.search(line);
    if (!m) {
        return {};
    }
    const std::string name((*m)[2]);
    if (!is_name(name)) {
        const std::string kind = (*m)[1] == "bot" ? "按钮" : "物品";
        return {std::nullopt, compose(ERR_IDENTITY, kind + "名 '" + name + "' 不合法（名字须字母开头，只用字母和数字，禁用下划线）")};
    }
    return {std::nullopt, compose(ERR_SYNTAX, std::string(line) + BOT_HINT)};
}

NodePtr declaration_node(const StageObject& fields, int line) {
    auto node = make_node(fields.clickable ? NodeKind::BUTTON : NodeKind::ITEM, line);
    node->name = fields.name;
    node->text = fields.text;
    node->edit_more().text_kind = fields.text_kind;
    node->edit_more().x = Value{static_cast<Int>(fields.x)};
    node->edit_more().y = Value{static_cast<Int>(fields.y)};
    node->set_color(fields.color);
    node->edit_more().image = fields.image;
    node->hidden = fields.hidden;
    node->clickable = fields.clickable;
    return node;
}

// A coordinate field of a declaration node as a whole number within its limits.
double whole_coordinate(const std::optional<Value>& v, int lo, int hi) {
    double d = 0;
    if (v && is_int(*v)) {
        d = static_cast<double>(std::get<Int>(*v));
    } else if (v && is_real(*v)) {
        d = std::trunc(std::get<double>(*v));
    } else if (v && is_text(*v)) {
        d = std::trunc(text_as_real(std::get<Text>(*v)).value_or(0));
    }
    if (!std::isfinite(d)) {
        d = 0;
    }
    return _clamp(d, static_cast<double>(lo), static_cast<double>(hi));
}

// Keyed by the names the nodes hold, which outlive the check.
struct NameLines {
    std::unordered_map<std::string_view, int> declared;  // first declaration line of each object name
    std::unordered_map<std::string_view, int> assigned;  // first plain assignment line of each variable
    std::unordered_set<std::string_view> reported;
};

std::string doppelganger(const std::string& detail) { return compose(ERR_DOPPELGANGER, detail); }

void check_declared_name(const std::string& name, int line, NameLines& seen, std::vector<Diag>& errors) {
    if (!seen.reported.count(name)) {
        if (auto it = seen.declared.find(name); it != seen.declared.end()) {
            errors.push_back({line, doppelganger("按钮名 '" + name + "' 重复（已在第 " + std::to_string(it->second) +
                                                 " 行声明），请换一个名字")});
            seen.reported.insert(name);
            return;
        }
        if (auto it = seen.assigned.find(name); it != seen.assigned.end()) {
            errors.push_back({line, doppelganger("按钮名 '" + name + "' 和变量名冲突（变量 " + name + " 已在第 " +
                                                 std::to_string(it->second) + " 行定义），请换一个名字")});
            seen.reported.insert(name);
        }
    }
    seen.declared.try_emplace(name, line);
}

void check_assigned_name(const std::string& name, int line, NameLines& seen, std::vector<Diag>& errors) {
    if (!seen.reported.count(name)) {
        if (auto it = seen.declared.find(name); it != seen.declared.end()) {
            errors.push_back({line, doppelganger("变量名 '" + name + "' 和按钮名冲突（按钮 " + name + " 已在第 " +
                                                 std::to_string(it->second) + " 行声明），请换一个名字")});
            seen.reported.insert(name);
        }
    }
    seen.assigned.try_emplace(name, line);
}

bool is_declaration(const NodePtr& node) {
    return node && (node->type == NodeKind::BUTTON || node->type == NodeKind::ITEM) && node->name;
}

}  // namespace

std::vector<std::string> _split_bot_segments(std::string_view text) {
    std::vector<std::string> segments;
    std::string current;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '/') {
            segments.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    segments.push_back(std::move(current));
    return segments;
}

std::optional<std::string> _unquote(std::string_view text) {
    std::string_view s = trim(text);
    if (s.size() >= 2 && (quoted_with(s, '"') || quoted_with(s, '\''))) {
        s = s.substr(1, s.size() - 2);
    }
    if (s.empty()) {
        return std::nullopt;
    }
    return std::string(s);
}

BotLine _parse_bot_line(std::string_view content) {
    static const Regex bot_head_re{"^/bot/([A-Za-z_][A-Za-z0-9_]*)/txt/(.*)$"};
    static const Regex p_head_re{"^/p/([A-Za-z_][A-Za-z0-9_]*)/txt/(.*)$"};
    const std::string_view line = trim(content);
    auto m = bot_head_re.search(line);
    const bool clickable = m.has_value();
    if (!m) {
        m = p_head_re.search(line);
    }
    if (!m) {
        return malformed_head(line);
    }
    StageObject fields = BUTTON_DEFAULTS;
    fields.name = std::string((*m)[1]);
    fields.clickable = clickable;

    const std::vector<std::string> segments = _split_bot_segments((*m)[2]);
    std::string label = segments.front();  // the first segment is text, whatever it holds
    Attributes attrs{fields};
    for (size_t i = 1; i < segments.size(); ++i) {
        if (auto error = take_segment(segments[i], attrs, label)) {
            return {std::nullopt, std::move(error)};
        }
    }
    if (auto error = classify_label(trim(label), fields)) {
        return {std::nullopt, std::move(error)};
    }
    return {std::move(fields), std::nullopt};
}

// 按钮 <name> "<text>" x=<n> y=<n> [c=<n>] [图="<path>"] [:]
Recognition recognise_old_button(LineContext& ctx) {
    static const Regex btn_re{
        "^按钮\\s+([A-Za-z_][A-Za-z0-9_]*)\\s+\"([^\"]*)\"\\s+x\\s*=\\s*(-?\\d+)\\s+y\\s*=\\s*(-?\\d+)"
        "(?:\\s+c\\s*=\\s*(-?\\d+))?(?:\\s+图\\s*=\\s*\"([^\"]*)\")?\\s*:?\\s*$"};
    if (!ctx.text.starts_with("按钮")) {
        return Recognition::declined();
    }
    auto m = btn_re.search(ctx.text);
    if (!m) {
        return Recognition::declined();
    }
    StageObject fields = BUTTON_DEFAULTS;
    fields.name = std::string((*m)[1]);
    fields.text = std::string((*m)[2]);
    fields.x = clamped((*m)[3], X_MIN, X_MAX);
    fields.y = clamped((*m)[4], Y_MIN, Y_MAX);
    if (m->has(5)) {
        // A negative code is taken here and refused by the range test when it runs.
        fields.color = signed_digits((*m)[5]);
    }
    if (m->has(6) && !(*m)[6].empty()) {
        fields.image = std::string((*m)[6]);
    }
    return Recognition::of(declaration_node(fields, ctx.line));
}

// /bot/<name>/txt/<label>/<attributes> and /p/<name>/txt/...
Recognition recognise_declaration(LineContext& ctx) {
    if (!ctx.text.starts_with("/bot/") && !ctx.text.starts_with("/p/")) {
        return Recognition::declined();
    }
    BotLine parsed = _parse_bot_line(ctx.text);
    if (parsed.error) {
        return Recognition::error(std::move(*parsed.error));
    }
    if (!parsed.fields) {
        return Recognition::declined();
    }
    return Recognition::of(declaration_node(*parsed.fields, ctx.line));
}

// botlight_0 / botlight_1, after import botlight
Recognition recognise_botlight(LineContext& ctx) {
    static const Regex botlight_re{"^botlight_([01])$"};
    if (!ctx.text.starts_with("botlight_")) {
        return Recognition::declined();
    }
    auto m = botlight_re.search(ctx.text);
    if (!m) {
        return Recognition::error(
            compose(ERR_SYNTAX, std::string(ctx.text) + "（正确写法: botlight_0 关闭高亮 / botlight_1 开启高亮）"));
    }
    if (!ctx.imports.botlight) {
        const std::string n = std::to_string(ctx.line);
        return Recognition::error(
            compose(ERR_LIB, "botlight 需要先 import botlight（在第 " + n + " 行之前加一行 import botlight）"));
    }
    auto node = make_node(NodeKind::BOTLIGHT, ctx.line);
    node->value = Value{Int{(*m)[1] == "1" ? 1 : 0}};
    return Recognition::of(std::move(node));
}

Outcome exec_declaration(Node& node, Walk& walk) {
    const Int code = node.color().value_or(BUTTON_DEFAULTS.color);
    if (code < 30 || code > 37) {
        return fail(ERR_TYPE, "按钮色号 " + std::to_string(code) + " 超出范围（可用 30-37）");
    }
    auto record = std::make_shared<StageObject>(BUTTON_DEFAULTS);
    record->name = node.name.value_or(BUTTON_DEFAULTS.name);
    record->text = node.text.value_or(BUTTON_DEFAULTS.text);
    record->text_kind = node.more().text_kind.value_or("");
    if (record->text_kind.empty()) {
        record->text_kind = "lit";
    }
    record->x = whole_coordinate(node.more().x, X_MIN, X_MAX);
    record->y = whole_coordinate(node.more().y, Y_MIN, Y_MAX);
    record->color = code;
    record->image = node.more().image && !node.more().image->empty() ? node.more().image : std::nullopt;
    record->hidden = node.hidden.value_or(BUTTON_DEFAULTS.hidden);
    record->clickable = node.clickable.value_or(true);
    // The record holds the tree's own statements: a click runs the very nodes parsed.
    record->body = node.body;
    record->touch = node.more().touch;
    walk.objects.push_back(record);
    if (&walk.registry != &walk.objects) {
        walk.registry.push_back(record);
    }
    return std::nullopt;
}

Outcome exec_botlight(Node& node, Walk& walk) {
    if (node.type == NodeKind::IMPORT_BOTLIGHT) {
        walk.env.set("botlight", Int{1});
    } else {
        walk.env.set("botlight", node.value.value_or(Value{Int{0}}));
    }
    return std::nullopt;
}

std::map<std::string, int> _first_declarations(const std::vector<FlatEntry>& flat) {
    std::map<std::string, int> first;
    for (const auto& entry : flat) {
        if (is_declaration(entry.node)) {
            first.emplace(*entry.node->name, entry.line);
        }
    }
    return first;
}

// Object names are one name space for buttons and items, and no object may share its
// name with a plain variable; each name is reported once, at the line that clashes.
void check_stage_names(ProgramView& program) {
    // Without a single object there is nothing for a name to clash with.
    if (std::none_of(program.flat.begin(), program.flat.end(), [](const FlatEntry& e) { return is_declaration(e.node); })) {
        return;
    }
    NameLines seen;
    for (const auto& entry : program.flat) {
        const NodePtr& node = entry.node;
        if (is_declaration(node)) {
            check_declared_name(*node->name, entry.line, seen, program.errors);
        } else if (node && node->type == NodeKind::ASSIGN && node->name) {
            check_assigned_name(*node->name, entry.line, seen, program.errors);
        }
    }
}

}  // namespace vok
