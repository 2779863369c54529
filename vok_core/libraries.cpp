// The library registry. Lookups take a shared lock; a load takes the load lock for the
// whole search so two threads importing the same new library load it once.

#include "libraries.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "text.h"
#include "xym.h"

namespace vok {
namespace {

// Registered entries sit under a shared mutex, read shared by lookups and exclusive by
// registration; load_mutex is separate, so lookups from other threads are not held up while a
// search runs.
struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<std::string, LibEntryPtr> entries;
    std::mutex load_mutex;
};

// The built-in `xym` is there from the start, so `import xym` never needs a search.
Registry& registry() {
    // Allocated once and never freed, so the registry is still usable from threads that run during
    // static destruction; the lambda runs only on the first call.
    static Registry* reg = [] {
        auto* r = new Registry;
        r->entries["xym"] = std::make_shared<const LibEntry>(LibEntry{_xym_parse_line, _xym_execute, nullptr});
        return r;
    }();
    return *reg;
}

// Node fields a library may set by name; everything else stays in lib_fields.
void set_field(Node& node, const std::string& key, const Value& v) {
    // Each helper checks the value's alternative on every call: a Text gives its string, an Int
    // its number, anything else nothing.
    auto text = [&v]() -> std::optional<std::string> { return is_text(v) ? std::optional(std::get<Text>(v).str()) : std::nullopt; };
    auto whole = [&v]() -> std::optional<Int> { return is_int(v) ? std::optional(std::get<Int>(v)) : std::nullopt; };
    // A key counts only with the right value type: a "name" holding an Int matches no branch here.
    // A "seconds" of Int 3 is stored as 3.0.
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
    // Whichever branch ran, the entry is also written to lib_fields under its key, and the map is
    // created on first use.
    auto& lib_fields = node.edit_more().lib_fields;
    (lib_fields ? *lib_fields : lib_fields.emplace())[key] = v;
}

}  // namespace

// The name is lower-cased, so "XYM" and "xym" are one entry; registering a name again replaces its
// entry, while callers holding the old pointer keep it alive.
void register_lib(std::string_view name, LibParser parser, LibExecutor executor, std::shared_ptr<void> module) {
    auto entry = std::make_shared<const LibEntry>(LibEntry{std::move(parser), std::move(executor), std::move(module)});
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    reg.entries[ascii_lower(name)] = std::move(entry);
}

// Hands back a shared pointer, so the entry stays valid after the lock is released even if it is
// replaced.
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
    // Held for the whole search, so threads importing the same unknown name wait here and then
    // find it registered.
    std::lock_guard load(registry().load_mutex);
    if (get_lib(lower)) {  // another thread loaded it while this one waited
        return true;
    }
    try {
        // True only when the search succeeds and the name is registered afterwards; a search that
        // throws counts as failure, and a failure is not cached, so the next import searches
        // again.
        return search_user_library(lower) && get_lib(lower);
    } catch (...) {
        return false;
    }
}

NodePtr node_from_mapping(const LibMapping& mapping, std::string_view lib, int line) {
    auto node = make_node(NodeKind::LIB_NODE, line);
    if (auto it = mapping.find("type"); it != mapping.end()) {
        // A non-text type is turned into text first; an unknown non-empty type keeps the node
        // LIB_NODE and is stored in lib_type.
        const std::string type = is_text(it->second) ? std::get<Text>(it->second).str() : to_text(it->second);
        if (auto kind = kind_from_name(type)) {
            node->type = *kind;
        } else if (!type.empty()) {
            node->edit_more().lib_type = type;
        }
    }
    // The line entry overrides the caller's line only when it is an Int.
    if (auto it = mapping.find("line"); it != mapping.end() && is_int(it->second)) {
        node->line = static_cast<int>(std::get<Int>(it->second));
    }
    for (const auto& [key, value] : mapping) {
        if (key != "type" && key != "line") {
            set_field(*node, key, value);
        }
    }
    node->edit_more().lib = std::string(lib);
    return node;
}

LibTry _try_lib_parse(std::string_view text, int line, bool sm, const ImportedLibs& libs) {
    LibTry result;
    const std::string statement(text);
    // Libraries are asked in import order, and the first one that returns a mapping takes the
    // statement.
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
        // Only the first non-empty message is kept; when every library declines silently, both
        // fields stay empty and the caller declines too.
        if (result.message.empty()) {
            result.message = parsed.message;
        }
    }
    return result;
}

}  // namespace vok
