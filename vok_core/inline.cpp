// The grammar of statements that stand inside another construct, separated by `#`: the
// pieces of a one-line group, function bodies and touch bodies. It knows the statements
// that make sense inside a body and none of the program-level ones.

#include "families.h"
#include "pattern.h"
#include "text.h"

namespace vok {
namespace {

struct InlineContext {
    std::string_view c;  // trimmed, comments removed
    int line;
    const ImportState& imports;
};

using InlineStep = Recognition (*)(InlineContext& ctx);

// Runs a top-level recogniser on the statement; the inline grammar changes no import state.
Recognition through(Recognizer recognize, InlineContext& ctx) {
    ImportState imports = ctx.imports;
    const std::vector<std::string> no_lines;
    std::set<int> no_skipped;
    LineContext line_ctx{ctx.c, ctx.line, 0, imports, no_lines, no_skipped};
    return recognize(line_ctx);
}

}  // namespace

NodePtr _parse_statement_group(std::string_view c, int line, const ImportState& imports) {
    NodeList nodes;
    for (auto piece : split(c, "#")) {
        piece = trim(piece);
        if (piece.empty()) {
            continue;
        }
        Recognition r = _parse_inline_stmt(piece, line, imports);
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

namespace {

Recognition from(NodePtr node) { return node ? Recognition::of(std::move(node)) : Recognition::declined(); }

// a # b: each piece a statement of this grammar (definitions and calls keep their #)
Recognition step_group(InlineContext& ctx) {
    if (ctx.c.find('#') == std::string_view::npos || ctx.c.starts_with("/def/") || ctx.c.starts_with("def ")) {
        return Recognition::declined();
    }
    return from(_parse_statement_group(ctx.c, ctx.line, ctx.imports));
}

// print(a and "b"): tried before every other print form
Recognition step_joined_print(InlineContext& ctx) { return from(_match_print_forms(ctx.c, ctx.line, {11})); }

Recognition step_print(InlineContext& ctx) {
    return from(_match_print_forms(ctx.c, ctx.line, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

Recognition step_wait(InlineContext& ctx) { return through(recognise_wait, ctx); }
Recognition step_counted_loop(InlineContext& ctx) { return through(recognise_counted_loop, ctx); }
Recognition step_conditional_loop(InlineContext& ctx) { return through(recognise_conditional_loop, ctx); }
Recognition step_if(InlineContext& ctx) { return through(recognise_if, ctx); }

// else, with or without its colon
Recognition step_else(InlineContext& ctx) {
    if (ctx.c != "else" && ctx.c != "else:") {
        return Recognition::declined();
    }
    return Recognition::of(make_node(NodeKind::ELSE, ctx.line));
}

Recognition step_bad_if(InlineContext& ctx) {
    if (!ctx.c.starts_with("if ") && !ctx.c.starts_with("if(")) {
        return Recognition::declined();
    }
    return Recognition::error(compose(ERR_SYNTAX, std::string(ctx.c) + "（正确写法: if 条件:）"));
}

Recognition step_bad_for(InlineContext& ctx) {
    if (!ctx.c.starts_with("for ") && !ctx.c.starts_with("for(")) {
        return Recognition::declined();
    }
    return Recognition::error(
        compose(ERR_SYNTAX, std::string(ctx.c) + "（计次循环要写括号: for(次数):，条件循环: for 条件:）"));
}

// <name> = <value>: the right side stays plain text (no joins, no random numbers)
Recognition step_assignment(InlineContext& ctx) { return _assignment_node(ctx.c, ctx.line, false); }

Recognition step_call(InlineContext& ctx) {
    if (!ctx.c.starts_with("def ")) {
        return Recognition::declined();
    }
    CallParse call = _parse_call(ctx.c, ctx.line);
    if (call.node) {
        return Recognition::of(std::move(call.node));
    }
    if (call.bad_head) {
        return Recognition::error(compose(ERR_ARG, "def 调用写错了（正确写法: def 名字 [/参数=值]）"));
    }
    return Recognition::error(compose(ERR_ARG, "def 调用参数写错了（正确写法: def 名字 /参数=值/参数=值）"));
}

// What the libraries imported above this line take; their message is the error as it is.
Recognition step_library(InlineContext& ctx) {
    if (ctx.imports.libs.empty()) {
        return Recognition::declined();
    }
    LibTry tried = _try_lib_parse(ctx.c, ctx.line, ctx.imports.sm, ctx.imports.libs);
    if (tried.node) {
        return Recognition::of(std::move(tried.node));
    }
    if (!tried.message.empty()) {
        return Recognition::error(tried.message);
    }
    return Recognition::declined();
}

Recognition step_string_command(InlineContext& ctx) { return from(_parse_str_command(ctx.c, ctx.line)); }

Recognition step_music(InlineContext& ctx) { return _parse_music_stmt(ctx.c, ctx.line); }
Recognition step_input(InlineContext& ctx) { return _parse_input_stmt(ctx.c, ctx.line); }
// Bodies take the key statements without asking for `import vok-key`.
Recognition step_keys(InlineContext& ctx) { return _parse_key_stmt(ctx.c, ctx.line); }

Recognition step_chinese_name(InlineContext& ctx) {
    if (!starts_with_ideograph(ctx.c)) {
        return Recognition::declined();
    }
    return Recognition::error(CHINESE_NAME_STATEMENT_MESSAGE + std::string(ctx.c));
}

Recognition step_unrecognised(InlineContext& ctx) {
    return Recognition::error(compose(ERR_SIGNAL, "函数体语句无法识别: " + std::string(ctx.c)));
}

// The steps in the order they are tried; the first that yields a node or an error decides.
const std::vector<InlineStep>& inline_steps() {
    static const std::vector<InlineStep> steps = {
        step_group,             // a # b
        step_joined_print,      // print("a" and b)
        step_print,             // the other print forms, strings reads excepted
        step_wait,              // wait(1)
        step_counted_loop,      // for(3)   (heads get no body here)
        step_conditional_loop,  // for a=3:
        step_if,                // if a=3:
        step_else,              // else / else:
        step_bad_if,            // if without its colon
        step_bad_for,           // for in neither form
        [](InlineContext& ctx) { return _inline_slide(ctx.c, ctx.line, ctx.imports); },   // sm:/m/a/x=1/y=2
        [](InlineContext& ctx) { return _inline_slide2(ctx.c, ctx.line, ctx.imports); },  // /sm/a/x=1/y=2
        step_music,             // /m/"song.mp3"/m/ and the other music forms (before any jump)
        [](InlineContext& ctx) { return _inline_jump(ctx.c, ctx.line, ctx.imports); },   // /m/a/x=1/y=2, else the /m/ hint
        [](InlineContext& ctx) { return _inline_hide(ctx.c, ctx.line, ctx.imports); },   // /h/a/h/ (no hint of its own)
        [](InlineContext& ctx) { return _inline_show(ctx.c, ctx.line, ctx.imports); },   // /L/a/L/, /l/ a case error
        step_input,             // a = input("prompt")
        step_keys,              // open key, die key, a = <key>
        step_assignment,        // a = value
        step_call,              // def f /p=1
        step_library,           // imported libraries
        step_string_command,    // /len/ and /str/ commands
        step_chinese_name,      // 名字 = 1
        step_unrecognised,      // anything else
    };
    return steps;
}

}  // namespace

Recognition _parse_inline_stmt(std::string_view stmt, int line, const ImportState& imports) {
    const std::string stripped = _strip_inline_comments(trim(stmt));
    InlineContext ctx{trim(stripped), line, imports};
    if (ctx.c.empty()) {
        return Recognition::declined();
    }
    for (auto step : inline_steps()) {
        Recognition r = step(ctx);
        if (r.took()) {
            return r;
        }
    }
    return Recognition::declined();
}

}  // namespace vok
