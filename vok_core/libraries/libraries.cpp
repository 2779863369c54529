// The library registry. Lookups take a shared lock; a load takes the load lock for the
// whole search so two threads importing the same new library load it once.

#include "libraries/libraries.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/errors.h"
#include "library_hook.h"
#include "base/text.h"
#include "libraries/xym.h"

namespace vok {
namespace {

struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<std::string, LibEntryPtr> entries;
    std::mutex load_mutex;
};

// The built-in `xym` is there from the start, so `import xym` never needs a search.
Registry& registry() {
    static Registry* reg = [] {
        auto* r = new Registry;
        r->entries["xym"] = std::make_shared<const LibEntry>(LibEntry{_xym_parse_line, _xym_execute, nullptr});
        return r;
    }();
    return *reg;
}

// Node fields a library may set by name; everything else stays in lib_fields.
void set_field(Node& node, const std::string& key, const Value& v) {
    auto text = [&v]() -> std::optional<std::string> { return is_text(v) ? std::optional(std::get<Text>(v).str()) : std::nullopt; };
    auto whole = [&v]() -> std::optional<Int> { return is_int(v) ? std::optional(std::get<Int>(v)) : std::nullopt; };
    if (key == "name" && text()) { node.name = text(); }
    else if (key == "text" && text()) { node.text = text(); }
    else if (key == "ref" && text()) { node.ref = text(); }
    else if (key == "target" && text()) { node.edit_more().target = text(); }
    else if (key == "axis" && text()) { node.edit_more().axis = text(); }
    else if (key == "condition" && text()) { node.condition = text(); }
    else if (key == "delta" && whole()) { node.edit_more().delta = whole(); }
    else if (key == "color" && whole()) { node.set_color(whole()); }
    else if (key == "index" && whole()) { node.edit_more().index = whole(); }
    else if (key == "count" && whole()) { node.set_count(whole()); }
    else if (key == "x") { node.edit_more().x = v; }
    else if (key == "y") { node.edit_more().y = v; }
    else if (key == "value") { node.value = v; }
    else if (key == "smooth" && is_bool(v)) { node.smooth = std::get<bool>(v); }
    else if (key == "seconds" && (is_real(v) || is_int(v))) { node.edit_more().seconds = is_real(v) ? std::get<double>(v) : static_cast<double>(std::get<Int>(v)); }
    auto& lib_fields = node.edit_more().lib_fields;
    (lib_fields ? *lib_fields : lib_fields.emplace())[key] = v;
}

// The fields without which a core kind cannot run; every other field has a reading when
// absent. A loop by count may also name its variable (count_ref), which only the parser sets.
struct NeededField {
    NodeKind kind;
    std::string_view field;
    bool (*present)(const Node& node);
};

bool has_name(const Node& node) { return static_cast<bool>(node.name); }
bool has_condition(const Node& node) { return static_cast<bool>(node.condition); }
bool has_count(const Node& node) { return node.count().has_value() || node.more().count_ref; }

constexpr NeededField NEEDED_FIELDS[] = {
    {NodeKind::ASSIGN, "name", has_name},        {NodeKind::BM_RAND, "name", has_name},
    {NodeKind::IF, "condition", has_condition},  {NodeKind::FOR_C, "condition", has_condition},
    {NodeKind::FOR_N, "count", has_count},       {NodeKind::FUNC_DEF, "name", has_name},
    {NodeKind::FUNC_CALL, "name", has_name},     {NodeKind::INPUT, "name", has_name},
    {NodeKind::KEY_READ, "name", has_name},
};

struct LibraryCodeHook {
    std::mutex mutex;
    std::function<void()> hook;
};

LibraryCodeHook& library_code_hook() {
    static LibraryCodeHook* h = new LibraryCodeHook;  // called from threads that may outlive statics
    return *h;
}

}  // namespace

void set_before_library_code(std::function<void()> hook) {
    LibraryCodeHook& h = library_code_hook();
    std::lock_guard lock(h.mutex);
    h.hook = std::move(hook);
}

// Under the lock, so a host that removes its hook knows it is not being called any more.
void _before_library_code() {
    LibraryCodeHook& h = library_code_hook();
    std::lock_guard lock(h.mutex);
    if (h.hook) {
        try {
            h.hook();
        } catch (...) {
            // keeping work safe is the host's concern; the library runs either way
        }
    }
}

std::optional<std::string_view> _missing_core_field(NodeKind kind, const Node& node) {
    for (const NeededField& needed : NEEDED_FIELDS) {
        if (needed.kind == kind && !needed.present(node)) {
            return needed.field;
        }
    }
    return std::nullopt;
}

std::optional<std::string> _missing_field_message(const Node& node) {
    const NodeMore& more = node.more();
    if (node.type != NodeKind::LIB_NODE || !more.lib || !more.lib_type) {
        return std::nullopt;
    }
    const std::optional<NodeKind> kind = kind_from_name(*more.lib_type);
    if (!kind) {
        return std::nullopt;
    }
    const std::optional<std::string_view> field = _missing_core_field(*kind, node);
    return runtime_error_message("语法库 \"" + *more.lib + "\" 给出的 " + *more.lib_type + " 语句缺少字段 \"" +
                                 std::string(field.value_or("?")) + "\"");
}

void register_lib(std::string_view name, LibParser parser, LibExecutor executor, std::shared_ptr<void> module) {
    auto entry = std::make_shared<const LibEntry>(LibEntry{std::move(parser), std::move(executor), std::move(module)});
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    reg.entries[ascii_lower(name)] = std::move(entry);
}

LibEntryPtr get_lib(std::string_view name) {
    Registry& reg = registry();
    std::shared_lock lock(reg.mutex);
    auto it = reg.entries.find(ascii_lower(name));
    return it == reg.entries.end() ? nullptr : it->second;
}

bool load_lib(std::string_view name) {
    const std::string lower = ascii_lower(name);
    if (get_lib(lower)) {
        return true;
    }
    std::lock_guard load(registry().load_mutex);
    if (get_lib(lower)) {  // another thread loaded it while this one waited
        return true;
    }
    try {
        return search_user_library(lower) && get_lib(lower);
    } catch (...) {
        return false;
    }
}

NodePtr node_from_mapping(const LibMapping& mapping, std::string_view lib, int line) {
    std::string type;
    if (auto it = mapping.find("type"); it != mapping.end()) {
        type = is_text(it->second) ? std::get<Text>(it->second).str() : to_text(it->second);
    }
    const std::optional<NodeKind> kind = kind_from_name(type);
    auto node = make_node(kind.value_or(NodeKind::LIB_NODE), line);
    if (!kind && !type.empty()) {
        node->edit_more().lib_type = type;
    }
    if (auto it = mapping.find("line"); it != mapping.end() && is_int(it->second)) {
        node->line = static_cast<int>(std::get<Int>(it->second));
    }
    for (const auto& [key, value] : mapping) {
        if (key != "type" && key != "line") {
            set_field(*node, key, value);
        }
    }
    node->edit_more().lib = std::string(lib);
    if (!kind) {
        return node;
    }
    // A library's definition has no parameter list of its own: it takes none.
    if (*kind == NodeKind::FUNC_DEF && !node->more().params) {
        node->edit_more().params = std::vector<std::string>{};
    }
    if (_missing_core_field(*kind, *node)) {
        node->type = NodeKind::LIB_NODE;
        node->edit_more().lib_type = type;
    }
    return node;
}

LibTry _try_lib_parse(std::string_view text, int line, bool sm, const ImportedLibs& libs) {
    LibTry result;
    const std::string statement(text);
    for (const auto& [name, entry] : libs) {
        if (!entry || !entry->parser) {
            continue;
        }
        LibParse parsed;
        try {
            parsed = entry->parser(statement, line, sm);
        } catch (...) {
            continue;  // a parser that fails is passed over for this statement
        }
        if (parsed.mapping) {
            result.node = node_from_mapping(*parsed.mapping, name, line);
            return result;
        }
        if (result.message.empty()) {
            result.message = parsed.message;
        }
    }
    return result;
}

}  // namespace vok
