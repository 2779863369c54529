// Popup blocks: `{pop}...{pop}` describes one window (title, lines, buttons with their click
// messages, a two-state switch, a size); `<pop>die<pop>` closes the one opened last. The
// statements only append popup actions; the host opens the windows after the run.

#include <array>
#include <memory>

#include "statements/families.h"
#include "engine/output.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {

const std::array<std::string_view, 8> POPUP_TAGS = {"ti", "txt", "txt2", "bot", "cil", "h", "L", "b"};

namespace {

constexpr std::string_view POP_MARK = "{pop}";
const std::string NEEDS_IMPORT = "弹窗语法需要先 import pop（在上一行加 import pop）";

// The closing form of one tag: `</name>`, or the same opening tag written again.
const Regex& closing_pattern(std::string_view name) {
    static const auto* patterns = [] {
        auto* list = new std::vector<std::unique_ptr<Regex>>();
        for (auto tag : POPUP_TAGS) {
            const std::string t(tag);
            list->push_back(std::make_unique<Regex>("</" + t + ">|<" + t + "\\b[^>]*>"));
        }
        return list;
    }();
    for (size_t i = 0; i < POPUP_TAGS.size(); ++i) {
        if (POPUP_TAGS[i] == name) {
            return *(*patterns)[i];
        }
    }
    return *patterns->front();
}

// A whole number as the size pattern caught it: an optional minus and decimal digits.
Int signed_number(std::string_view text) {
    if (text.starts_with("-")) {
        return -read_digits(text.substr(1));
    }
    return read_digits(text);
}

void cut(std::string& body, const Match& m) { body.erase(m.start(), m.end() - m.start()); }

std::string syntax(std::string_view detail) { return compose(ERR_SYNTAX, detail); }

// /h=300/a=240: height first, then width, both positive; either one alone is an error.
std::optional<std::string> take_size(std::string& body, PopupSpec& spec) {
    static const Regex pair_re{"/h\\s*=\\s*(-?\\d+)\\s*/a\\s*=\\s*(-?\\d+)"};
    static const Regex half_re{"/h\\s*=\\s*-?\\d+|/a\\s*=\\s*-?\\d+"};
    auto m = pair_re.search(body);
    if (!m) {
        if (half_re.contains(body)) {
            return syntax("弹窗尺寸要成对写（/h=高/a=宽，例: /h=300/a=240）");
        }
        return std::nullopt;
    }
    const Int height = signed_number((*m)[1]);
    const Int width = signed_number((*m)[2]);
    if (height <= 0 || width <= 0) {
        return syntax("弹窗尺寸必须是正数（/h=高/a=宽，例: /h=300/a=240，你写的是 /h=" + std::to_string(height) +
                      "/a=" + std::to_string(width) + "）");
    }
    spec.height = height;
    spec.width = width;
    cut(body, *m);
    return std::nullopt;
}

// 最大5: the element limit, found anywhere in the body (texts included) and cut out.
std::optional<std::string> take_limit(std::string& body, PopupSpec& spec) {
    static const Regex limit_re{"最大\\s*(\\d+)"};
    auto m = limit_re.search(body);
    if (!m) {
        return std::nullopt;
    }
    const Int limit = read_digits((*m)[1]);
    if (limit < 1) {
        return syntax("弹窗最大元素数必须 ≥1（你写的是 最大" + std::string((*m)[1]) + "）");
    }
    spec.max = limit;
    cut(body, *m);
    return std::nullopt;
}

// One text of the switch: trimmed, one <txt> taken off each end, trimmed again.
std::string switch_text(std::string_view text) {
    constexpr std::string_view txt = "<txt>";
    text = trim(text);
    if (text.starts_with(txt)) {
        text.remove_prefix(txt.size());
    }
    if (text.ends_with(txt)) {
        text.remove_suffix(txt.size());
    }
    return std::string(trim(text));
}

// <h>first<L>second<b>: the switch, which must stand on one line.
void take_switch(std::string& body, PopupSpec& spec) {
    static const Regex switch_re{"<h>(.*?)<L>(.*?)<b>"};
    auto m = switch_re.search(body);
    if (!m) {
        return;
    }
    spec.toggle = PopupToggle{switch_text((*m)[1]), switch_text((*m)[2])};
    cut(body, *m);
}

// A click message is the text of the first <txt>...<txt> pair in the value, or else the value.
std::string click_message(std::string_view value) {
    static const Regex txt_re{"<txt>([^<]*)<txt>"};
    if (auto m = txt_re.search(value)) {
        return std::string(trim((*m)[1]));
    }
    return std::string(trim(value));
}

void apply_tag(PopupSpec& spec, std::string_view name, std::string value) {
    if (name == "ti") {
        spec.title = std::move(value);
    } else if (name == "txt" || name == "txt2") {
        spec.lines.push_back({std::move(value), std::string(name)});
    } else if (name == "bot") {
        spec.buttons.push_back({std::move(value), std::nullopt});
    } else if (name == "cil") {
        std::string message = click_message(value);
        if (!spec.buttons.empty()) {
            spec.buttons.back().click = std::move(message);
        } else if (!spec.click_default) {
            spec.click_default = std::move(message);
        }
    }
    // h, L and b that did not form a switch carry nothing.
}

// The next tag from pos: its name, the bounds of its value and the position after its
// closing form (the end of the body when it has none).
std::optional<PopTag> next_tag(const Subject& body, size_t pos) {
    static const Regex open_re{"<(ti|txt|txt2|bot|cil|h|L|b)\\b[^>]*>"};
    auto open = open_re.search(body, pos);
    if (!open) {
        return std::nullopt;
    }
    const size_t end = body.text().size();
    PopTag tag{std::string((*open)[1]), open->end(), end, end};
    if (auto close = closing_pattern(tag.name).search(body, tag.value_start)) {
        tag.value_end = close->start();
        tag.after = close->end();
    }
    return tag;
}

// The body is checked once for the whole scan; every tag is then found from where the
// last one closed, so a long list of tags is read in one pass.
void take_tags(std::string_view text, PopupSpec& spec) {
    const Subject body(text);
    size_t pos = 0;
    while (auto tag = next_tag(body, pos)) {
        apply_tag(spec, tag->name, std::string(trim(text.substr(tag->value_start, tag->value_end - tag->value_start))));
        if (tag->after >= text.size()) {
            break;
        }
        pos = tag->after;
    }
}

void fill_in(std::string& text, const Env& env) { text = _interpolate_text(std::string_view(text), env); }

}  // namespace

std::optional<PopTag> _pop_next_tag(std::string_view body, size_t pos) { return next_tag(Subject(body), pos); }

Recognition _parse_popup(std::string_view content, int ln) {
    if (!content.ends_with(POP_MARK)) {
        return Recognition::declined();
    }
    const size_t marks = 2 * POP_MARK.size();
    std::string body(trim(content.size() >= marks ? content.substr(POP_MARK.size(), content.size() - marks) : ""));
    if (body.empty()) {
        return Recognition::error(syntax("弹窗块不能为空（正确写法: {pop}<ti>标题<ti><txt>内容<txt>{pop}）"));
    }
    auto spec = std::make_shared<PopupSpec>();
    if (auto bad = take_size(body, *spec)) {
        return Recognition::error(std::move(*bad));
    }
    if (auto bad = take_limit(body, *spec)) {
        return Recognition::error(std::move(*bad));
    }
    take_switch(body, *spec);
    take_tags(body, *spec);
    auto node = make_node(NodeKind::POPUP, ln);
    node->edit_more().spec = std::move(spec);
    return Recognition::of(std::move(node));
}

// {pop}<ti>title<ti><txt>text<txt><bot>OK<bot><cil>message<cil>{pop}
Recognition recognise_popup(LineContext& ctx) {
    if (!ctx.text.starts_with(POP_MARK)) {
        return Recognition::declined();
    }
    Recognition r = _parse_popup(ctx.text, ctx.line);
    if (!r.took()) {
        return Recognition::error(syntax("弹窗块缺少结尾 {pop}（正确写法: {pop}<ti>标题<ti>...{pop}）"));
    }
    if (r.outcome == Recognition::Outcome::node && !ctx.imports.pop) {
        return Recognition::error(compose(ERR_LIB, NEEDS_IMPORT));
    }
    return r;
}

// <pop>die<pop>
Recognition recognise_die_popup(LineContext& ctx) {
    if (ctx.text != "<pop>die<pop>") {
        return Recognition::declined();
    }
    if (!ctx.imports.pop) {
        return Recognition::error(compose(ERR_LIB, NEEDS_IMPORT));
    }
    return Recognition::of(make_node(NodeKind::DIE_POP, ctx.line));
}

// A popup tag anywhere on a line that is no popup statement (<b> alone is let through).
Recognition recognise_stray_popup_tag(LineContext& ctx) {
    static const Regex stray_re{"<(ti|txt|txt2|bot|cil|h|L)\\b[^>]*>"};
    if (!stray_re.contains(ctx.text)) {
        return Recognition::declined();
    }
    return Recognition::error(syntax("弹窗标签必须写在 {pop}...{pop} 块内（例: {pop}<ti>标题<ti>{pop}）"));
}

// The node keeps its texts as written; each run opens a copy filled in from the variables
// as they are at that moment.
Outcome exec_popup(Node& node, Walk& walk) {
    if (node.type == NodeKind::DIE_POP) {
        walk.popups.push_back({"die", nullptr});
        return std::nullopt;
    }
    auto spec = std::make_shared<PopupSpec>(node.more().spec ? *node.more().spec : PopupSpec{});
    const Env& env = walk.env;
    if (!spec->title.empty()) {
        fill_in(spec->title, env);
    }
    for (auto& line : spec->lines) {
        fill_in(line.text, env);
    }
    for (auto& button : spec->buttons) {
        fill_in(button.text, env);
        if (button.click) {
            fill_in(*button.click, env);
        }
    }
    if (spec->click_default) {
        fill_in(*spec->click_default, env);
    }
    if (spec->toggle) {
        fill_in(spec->toggle->hide, env);
        fill_in(spec->toggle->show, env);
    }
    walk.popups.push_back({"open", std::move(spec)});
    return std::nullopt;
}

}  // namespace vok
