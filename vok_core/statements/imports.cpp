// import lines: seven built-in names switch statements on; any other name is a library
// looked up (and loaded) through the registry. Statements no core form takes are offered
// to the libraries imported on the lines above.

#include "statements/families.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

NodePtr import_node(const std::string& name, LineContext& ctx) {
    ImportState& st = *ctx.import_switches;
    if (name == "sm" || name == "slowmove") {
        st.sm = true;
        return make_node(NodeKind::IMPORT_SM, ctx.line);
    }
    if (name == "botlight") {
        st.botlight = true;
        return make_node(NodeKind::IMPORT_BOTLIGHT, ctx.line);
    }
    if (name == "pop") {
        st.pop = true;
        return make_node(NodeKind::IMPORT_POP, ctx.line);
    }
    if (name == "bm") {
        st.bm = true;
        return make_node(NodeKind::IMPORT_BM, ctx.line);
    }
    if (name == "vok-if") {
        return make_node(NodeKind::IMPORT_VOKIF, ctx.line);
    }
    if (name == "vok-key") {
        st.vokkey = true;
        return make_node(NodeKind::IMPORT_VOKKEY, ctx.line);
    }
    return nullptr;
}

}  // namespace

// import <name> — any letter case; the name may hold hyphens.
Recognition recognise_import(LineContext& ctx) {
    static const Regex import_re{"^import\\s+([A-Za-z_][A-Za-z0-9_-]*)\\s*$", true};
    auto m = import_re.search(ctx.text);
    if (!m || !ctx.import_switches) {
        return Recognition::declined();
    }
    const std::string name = ascii_lower((*m)[1]);
    if (NodePtr node = import_node(name, ctx)) {
        return Recognition::of(std::move(node));
    }
    if (!load_lib(name)) {
        return Recognition::error(compose(ERR_LIB, std::string(ctx.text) + "（找不到语法库 \"" + name +
                                                       "\"，请检查 lib/ 目录下是否有 " + name + ".py）"));
    }
    if (!ctx.imports.has_lib(name)) {
        ctx.import_switches->libs.emplace_back(name, get_lib(name));
    }
    auto node = make_node(NodeKind::IMPORT_LIB, ctx.line);
    node->edit_more().lib_name = name;
    return Recognition::of(std::move(node));
}

// Any other line starting with "import", in any case, including names like importance = 1.
Recognition recognise_bad_import(LineContext& ctx) {
    if (ascii_lower(ctx.text.substr(0, 6)) != "import") {
        return Recognition::declined();
    }
    const std::string line(ctx.text);
    if (line.find("//") != std::string::npos) {
        return Recognition::error(compose(ERR_DEPRECATED, "import 行不能带 // 注释了（请写成 ^注释^）：" + line));
    }
    return Recognition::error(compose(ERR_LIB, line + "（当前只支持 import sm / import slowmove / import botlight / import pop / "
                                                      "import bm / import xym / import vok-if / import vok-key）"));
}

// A statement no core form took, offered to the imported libraries. On a program line a
// library's message is wrapped with the line; inside a body it is the error as it is.
Recognition recognise_library_statement(LineContext& ctx) {
    if (ctx.imports.libs.empty()) {
        return Recognition::declined();
    }
    LibTry tried = _try_lib_parse(ctx.text, ctx.line, ctx.imports.sm, ctx.imports.libs);
    if (tried.node) {
        return Recognition::of(std::move(tried.node));
    }
    if (tried.message.empty()) {
        return Recognition::declined();
    }
    if (ctx.place != ON_LINE) {
        return Recognition::error(std::move(tried.message));
    }
    return Recognition::error(compose(ERR_SIGNAL, std::string(ctx.text) + "（" + tried.message + "）"));
}

// Library nodes, and the kinds a library may take over, run through their library.
Outcome exec_library_kind(Node& node, Walk& walk) { return node.more().lib ? exec_library_node(node, walk) : std::nullopt; }

Outcome exec_import(Node& node, Walk& walk) {
    switch (node.type) {
        case NodeKind::IMPORT_VOKIF:
            walk.env.set("_vokif", true);
            break;
        case NodeKind::IMPORT_LIB:
            if (node.more().lib_name == "xym") {
                walk.env.set("_xym", true);
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

// A node a library made runs through that library's executor, when it has one. A node of
// a core kind that lacks what the kind needs ends the run, naming the library and the field.
Outcome exec_library_node(Node& node, Walk& walk) {
    if (std::optional<std::string> missing = _missing_field_message(node)) {
        return Error{node.line, std::move(*missing)};
    }
    LibEntryPtr entry = get_lib(*node.more().lib);
    if (!entry || !entry->executor) {
        return std::nullopt;
    }
    return entry->executor(node, walk.env, walk.registry, walk.moves, &walk.output);
}

// A registered library named `move` takes over every jump and slide.
std::optional<Outcome> move_takeover(Node& node, Walk& walk) {
    LibEntryPtr entry = get_lib("move");
    if (!entry || !entry->executor) {
        return std::nullopt;
    }
    return entry->executor(node, walk.env, walk.registry, walk.moves, nullptr);
}

}  // namespace vok
