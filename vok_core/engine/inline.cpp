// The grammar of statements that stand inside another construct, separated by `#`: the
// pieces of a one-line group, function bodies and touch bodies. It knows the statements
// that make sense inside a body and none of the program-level ones; its order is in
// grammar.cpp, and these are the steps that only it has.

#include "engine/executor.h"
#include "statements/families.h"
#include "statements/grammar.h"
#include "base/text.h"

namespace vok {

NodePtr _parse_statement_group(std::string_view c, int line, const ImportState& imports) {
    NodeList nodes;
    for (auto piece : split(c, "#")) {
        piece = trim(piece);
        if (piece.empty()) {
            continue;
        }
        Recognition r = _parse_inline_stmt(piece, line, imports, IN_PIECE);
        if (r.outcome != Recognition::Outcome::node) {
            return nullptr;
        }
        nodes.push_back(std::move(r.node));
    }
    if (nodes.empty()) {
        return nullptr;
    }
    if (nodes.size() == 1) {
        return nodes.front();
    }
    auto multi = make_node(NodeKind::MULTI, line);
    multi->body = std::move(nodes);
    return multi;
}

// a # b: each piece a statement of this grammar (definitions and calls keep their #)
Recognition recognise_group(LineContext& ctx) {
    if (ctx.text.find('#') == std::string_view::npos || ctx.text.starts_with("/def/") || ctx.text.starts_with("def ")) {
        return Recognition::declined();
    }
    NodePtr group = _parse_statement_group(ctx.text, ctx.line, ctx.imports);
    return group ? Recognition::of(std::move(group)) : Recognition::declined();
}

Recognition recognise_bad_if(LineContext& ctx) {
    if (!ctx.text.starts_with("if ") && !ctx.text.starts_with("if(")) {
        return Recognition::declined();
    }
    return Recognition::error(compose(ERR_SYNTAX, std::string(ctx.text) + "（正确写法: if 条件:）"));
}

Recognition recognise_bad_for(LineContext& ctx) {
    if (!ctx.text.starts_with("for ") && !ctx.text.starts_with("for(")) {
        return Recognition::declined();
    }
    return Recognition::error(
        compose(ERR_SYNTAX, std::string(ctx.text) + "（计次循环要写括号: for(次数):，条件循环: for 条件:）"));
}

Recognition recognise_chinese_name(LineContext& ctx) {
    if (!starts_with_ideograph(ctx.text)) {
        return Recognition::declined();
    }
    return Recognition::error(CHINESE_NAME_STATEMENT_MESSAGE + std::string(ctx.text));
}

Recognition recognise_unrecognised(LineContext& ctx) {
    return Recognition::error(compose(ERR_SIGNAL, "函数体语句无法识别: " + std::string(ctx.text)));
}

// The statements of a group run one after another, each on its own: no slide takes the
// seconds of a wait beside it.
Outcome exec_multi(Node& node, Walk& walk) {
    for (const auto& child : node.body) {
        if (Outcome r = _run_node(*child, walk)) {
            return r;
        }
    }
    return std::nullopt;
}

Recognition _parse_inline_stmt(std::string_view stmt, int line, const ImportState& imports, Place place) {
    std::string stripped;
    LineContext ctx{trim(_without_comments(trim(stmt), stripped)), line, 0, imports, place};
    if (ctx.text.empty()) {
        return Recognition::declined();
    }
    for (const Statement* statement : inline_grammar()) {
        if (!(statement->where & place) || !statement->may_take(ctx.text)) {
            continue;
        }
        Recognition r = statement->form_at(place)(ctx);
        if (r.took()) {
            return r;
        }
    }
    return Recognition::declined();
}

}  // namespace vok
