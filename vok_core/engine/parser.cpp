// The parser frame: prepares the text, merges popup blocks, checks the entry line, runs
// every statement line through the recognition table, then the whole-program checks and
// the tree build by indentation. Diagnostics are collected, never thrown.

#include "engine/parser.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "statements/grammar.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

struct ParseState {
    std::string text;                  // the source without U+FEFF, when it held any
    std::deque<std::string> merged;    // popup blocks folded onto their opening lines
    std::vector<std::string_view> lines;  // into the source, `text` or `merged`
    std::vector<Diag> errors;
    std::vector<Diag> held_back;  // popup merge diagnostics, joined after the line loop
    std::vector<FlatEntry> flat;
    std::set<int> reported;
    std::set<int> skipped;
    ImportState imports;
};

// Every U+FEFF goes, wherever it stands; lines split at line feeds (a CR is trimmed later).
// The lines are views of the source itself unless a U+FEFF made a copy necessary.
void prepare_lines(ParseState& st, std::string_view source) {
    std::string_view text = source;
    if (source.find(BOM) != std::string_view::npos) {
        st.text.reserve(source.size());
        for (size_t i = 0; i < source.size();) {
            if (source.substr(i, BOM.size()) == BOM) {
                i += BOM.size();
            } else {
                st.text.push_back(source[i++]);
            }
        }
        text = st.text;
    }
    // Counted first, so the list of lines is made at its size rather than grown.
    st.lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
        st.lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    st.lines.push_back(text.substr(start));
}

bool is_pop_mark(std::string_view line) {
    return line.find("{pop}") != std::string_view::npos && trim(line) == "{pop}";
}

// A block between two lines that read exactly {pop} becomes one statement on its opening
// line; the lines it spans go empty so every later line keeps its own number.
void merge_popup_blocks(ParseState& st) {
    auto& lines = st.lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!is_pop_mark(lines[i])) {
            continue;
        }
        size_t close = i + 1;
        while (close < lines.size() && !is_pop_mark(lines[close])) {
            ++close;
        }
        if (close == lines.size()) {
            lines[i] = {};
            st.held_back.push_back({static_cast<int>(i) + 1,
                                    compose(ERR_SYNTAX, "弹窗块缺少结尾 {pop}（{pop} 和 {pop} 要成对出现）")});
            continue;
        }
        std::string inner;
        for (size_t k = i + 1; k < close; ++k) {
            if (k > i + 1) {
                inner.push_back('\n');
            }
            inner.append(lines[k]);
        }
        const std::string_view indent = lines[i].substr(0, lines[i].size() - trim_left(lines[i]).size());
        lines[i] = st.merged.emplace_back(std::string(indent) + "{pop}" + std::string(trim(inner)) + "{pop}");
        for (size_t k = i + 1; k <= close; ++k) {
            lines[k] = {};
        }
        i = close;
    }
}

void read_line(ParseState& st, int index) {
    const int line_no = index + 1;
    const std::string_view raw = st.lines[index];
    std::string stripped;
    const std::string_view text = trim(_without_comments(raw, stripped));
    if (text.empty() || text.front() == '#') {
        return;
    }
    const int indent = leading_space_count(raw);

    if (text.find('#') != std::string_view::npos) {
        // A line whose #-cut pieces are all statements becomes them; otherwise the whole line
        // goes on to the recognition table.
        if (NodePtr group = _parse_statement_group(text, line_no, st.imports)) {
            st.flat.push_back({std::move(group), indent, line_no});
            return;
        }
    }

    LineContext ctx{text, line_no, indent, st.imports, ON_LINE, &st.imports, &st.lines, &st.skipped};
    for (const Statement* statement : line_grammar()) {
        if (!statement->may_take(text)) {
            continue;
        }
        Recognition r = statement->recognise(ctx);
        if (!r.took()) {
            continue;
        }
        if (r.outcome == Recognition::Outcome::node) {
            st.flat.push_back({std::move(r.node), indent, line_no});
        } else {
            for (auto& note : r.notes) {
                st.errors.push_back({line_no, std::move(note)});
            }
            st.errors.push_back({line_no, std::move(r.message)});
            st.reported.insert(line_no);
            st.flat.push_back({nullptr, indent, line_no});
        }
        return;
    }
    st.flat.push_back({nullptr, indent, line_no});
}

void recognise_line(ParseState& st, int index) {
    const int line_no = index + 1;
    if (st.skipped.count(line_no)) {
        return;
    }
    try {
        read_line(st, index);
    } catch (const RegexFailure& failure) {
        // The pattern engine gave up on this line; it is reported, never taken as unmatched.
        st.errors.push_back({line_no, unreadable_line_message(failure.what())});
        st.reported.insert(line_no);
        st.flat.push_back({nullptr, leading_space_count(st.lines[index]), line_no});
    }
}

void report_unrecognised(ParseState& st) {
    for (const auto& entry : st.flat) {
        if (entry.node || st.reported.count(entry.line)) {
            continue;
        }
        const std::string shown(trim(st.lines[entry.line - 1]));
        const bool chinese = starts_with_ideograph(shown) || (shown.starts_with("/") && contains_ideograph(shown));
        st.errors.push_back({entry.line, chinese ? CHINESE_NAME_LINE_MESSAGE + shown : compose(ERR_SIGNAL, shown)});
    }
}

bool is_block_head(const NodePtr& node) {
    return node && (node->type == NodeKind::IF || node->type == NodeKind::FOR_N || node->type == NodeKind::FOR_C ||
                    node->type == NodeKind::ELSE);
}

// A block head must be followed by a more deeply indented statement (or another head).
void check_block_heads(ParseState& st) {
    for (size_t i = 0; i + 1 < st.flat.size(); ++i) {
        const FlatEntry& head = st.flat[i];
        const FlatEntry& next = st.flat[i + 1];
        if (!is_block_head(head.node) || is_block_head(next.node) || next.indent > head.indent) {
            continue;
        }
        const std::string n = std::to_string(next.line);
        st.errors.push_back({next.line, head.node->type == NodeKind::ELSE
                                            ? compose(ERR_INDENT, "else 下面第 " + n + " 行需要缩进 4 格")
                                            : compose(ERR_INDENT, "第 " + n + " 行需要缩进 4 格（属于上面块的子语句）")});
    }
}

// A body open for statements; it remembers the last IF appended to it, so an else finds
// its if without searching the body.
struct OpenBody {
    NodeList* body;
    int indent;
    Node* last_if = nullptr;
};

void attach_else(ParseState& st, std::vector<OpenBody>& stack, const FlatEntry& entry) {
    Node* owner = stack.back().last_if;
    if (!owner) {
        st.errors.push_back({entry.line, compose(ERR_SYNTAX, "else 没有对应的 if")});
        return;
    }
    if (!owner->more().else_body.empty()) {
        st.errors.push_back({entry.line, compose(ERR_SYNTAX, "else 重复（这个 if 已经有 else 了），请检查缩进")});
        return;
    }
    stack.push_back({&owner->edit_more().else_body, entry.indent});
}

NodeList build_tree(ParseState& st) {
    NodeList root;
    root.reserve(st.flat.size());  // at most every statement; growing would copy the list at its largest
    std::vector<OpenBody> stack{{&root, -1}};
    for (const auto& entry : st.flat) {
        while (stack.size() > 1 && entry.indent <= stack.back().indent) {
            stack.pop_back();
        }
        NodeList& parent = *stack.back().body;
        const NodePtr& node = entry.node;
        switch (node->type) {
            case NodeKind::ELSE:
                attach_else(st, stack, entry);
                break;
            case NodeKind::IF:
                stack.back().last_if = node.get();
                [[fallthrough]];
            case NodeKind::FOR_N:
            case NodeKind::FOR_C:
            case NodeKind::BUTTON:
            case NodeKind::ITEM:
                parent.push_back(node);
                stack.push_back({&node->body, entry.indent});
                break;
            default:
                parent.push_back(node);
                break;
        }
    }
    return root;
}

ParseResult fail_sorted(std::vector<Diag> errors) {
    std::stable_sort(errors.begin(), errors.end(), [](const Diag& a, const Diag& b) { return a.line < b.line; });
    return {{}, std::move(errors)};
}

// A slide followed directly by a wait in the same statement list takes the wait's seconds,
// and the wait then does not pause. The statements of a #-group do not pair.
void pair_slides_with_waits(const NodeList& tree) {
    std::vector<std::pair<const NodeList*, bool>> lists{{&tree, true}};  // (list, pairs)
    while (!lists.empty()) {
        auto [nodes, pairs] = lists.back();
        lists.pop_back();
        for (size_t i = 0; i < nodes->size(); ++i) {
            Node& node = *(*nodes)[i];
            if (pairs && node.type == NodeKind::MOVE && node.smooth.value_or(false) && i + 1 < nodes->size() &&
                (*nodes)[i + 1]->type == NodeKind::WAIT) {
                Node& wait = *(*nodes)[i + 1];
                node.edit_more().duration = wait.more().seconds;
                wait.consumed = true;
            }
            const NodeMore& more = node.more();
            for (const NodeList* inner : {&std::as_const(node.body), &more.else_body, &more.touch}) {
                if (!inner->empty()) {
                    lists.push_back({inner, !(node.type == NodeKind::MULTI && inner == &node.body)});
                }
            }
        }
    }
}

void run_checks(const std::vector<ProgramCheck>& checks, ParseState& st, const NodeList& tree) {
    ProgramView view{st.flat, tree, st.errors};
    for (auto check : checks) {
        check(view);
    }
}

}  // namespace

bool ImportState::has_lib(std::string_view name) const {
    return std::any_of(libs.begin(), libs.end(), [name](const auto& lib) { return lib.first == name; });
}

std::string_view _without_comments(std::string_view line, std::string& buffer) {
    // Without a comment mark the line is its own text; most lines have none.
    if (line.find('^') == std::string_view::npos && line.find("←") == std::string_view::npos) {
        return trim_right(line);
    }
    buffer = _strip_inline_comments(line);
    return buffer;
}

std::string _strip_inline_comments(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            out.push_back(c);
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            out.push_back(c);
        } else if (line.substr(i).starts_with("←")) {
            break;
        } else if (c == '^') {
            const size_t close = line.find('^', i + 1);
            if (close == std::string_view::npos) {
                out.push_back(c);
            } else {
                i = close;
            }
        } else {
            out.push_back(c);
        }
    }
    return std::string(trim_right(out));
}

namespace {

ParseResult parse_program(std::string_view source) {
    ParseState st;
    prepare_lines(st, source);
    merge_popup_blocks(st);

    if (trim(st.lines.front()) != "/being/") {
        return {{}, {{1, compose(ERR_GENESIS, "第 1 行必须写 /being/ 作为程序入口")}}};
    }

    st.flat.reserve(st.lines.size());  // at most one entry a line; growing would move every node pointer
    for (size_t i = 1; i < st.lines.size(); ++i) {
        recognise_line(st, static_cast<int>(i));
    }
    report_unrecognised(st);
    // Nothing reads the lines after this; the nodes built from them are what the rest needs.
    std::vector<std::string_view>().swap(st.lines);
    std::deque<std::string>().swap(st.merged);
    std::string().swap(st.text);

    run_checks(checks_before_tree(), st, {});
    st.errors.insert(st.errors.end(), st.held_back.begin(), st.held_back.end());
    if (!st.errors.empty()) {
        return fail_sorted(std::move(st.errors));
    }

    check_block_heads(st);
    if (!st.errors.empty()) {
        return fail_sorted(std::move(st.errors));
    }

    NodeList tree = build_tree(st);
    run_checks(checks_after_tree(), st, tree);
    if (!st.errors.empty()) {
        return fail_sorted(std::move(st.errors));
    }
    pair_slides_with_waits(tree);
    return {std::move(tree), {}};
}

}  // namespace

ParseResult parse(std::string_view source) {
    try {
        return parse_program(source);
    } catch (const std::exception& e) {
        // Only a failure of the machine itself (memory) gets here; the text is never at fault.
        return {{}, {{-1, runtime_error_message(e.what())}}};
    } catch (...) {
        return {{}, {{-1, runtime_error_message("未知错误")}}};
    }
}

}  // namespace vok
