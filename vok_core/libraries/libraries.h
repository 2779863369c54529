#pragma once
// The process-wide library registry: a name -> (line parser, executor, module) table that
// imports fill and statements consult. Safe for a window thread and a run worker at once.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/node.h"
#include "model/outcome.h"

namespace vok {

// What a line parser returns: a mapping when the library takes the statement (its "type"
// names the node kind, "line" the node's line, every other entry becomes a field), else
// nothing with an optional message saying why.
using LibMapping = std::map<std::string, Value>;
struct LibParse {
    std::optional<LibMapping> mapping;
    std::string message;
};
using LibParser = std::function<LibParse(const std::string& text, int line, bool sm)>;

// Called with the node, the environment, the object registry, the move list and the output
// list (null for the four-argument call that takes over a move). Nothing on success, or a
// message, or a message tied to a line. Throwing ends the run as a run-time error.
using LibExecutor = std::function<Outcome(Node& node, Env& env, StageList& registry, MoveList& moves, OutputList* output)>;

struct LibEntry {
    LibParser parser;
    LibExecutor executor;
    std::shared_ptr<void> module;  // the loaded user module, when there is one
};
using LibEntryPtr = std::shared_ptr<const LibEntry>;

void register_lib(std::string_view name, LibParser parser = {}, LibExecutor executor = {},
                  std::shared_ptr<void> module = {});
LibEntryPtr get_lib(std::string_view name);
// True when a library of that name is registered afterwards (searching for a user library
// when it is not registered yet). Failed searches are not remembered.
bool load_lib(std::string_view name);

// The libraries a program imported, in import order.
using ImportedLibs = std::vector<std::pair<std::string, LibEntryPtr>>;

struct LibTry {
    NodePtr node;
    std::string message;  // the first non-empty message of a library that declined
};
LibTry _try_lib_parse(std::string_view text, int line, bool sm, const ImportedLibs& libs);

// Makes the node a library's mapping describes: kind from "type" (default LIB_NODE), line
// from "line", `lib` set, the other entries as fields. A core kind without a field it
// cannot run without becomes a library node under that kind's name, which running reports
// (see _missing_field_message).
NodePtr node_from_mapping(const LibMapping& mapping, std::string_view lib, int line);

// The field a node of that core kind needs and lacks, or nothing.
std::optional<std::string_view> _missing_core_field(NodeKind kind, const Node& node);
// What running a library's node of a core kind that lacks a needed field says, or nothing
// when the node is not such a one.
std::optional<std::string> _missing_field_message(const Node& node);

// Calls the host's hook (see library_hook.h) before user library code runs.
void _before_library_code();

// Looks for a user library module of that (lower-case) name and registers it when found.
bool search_user_library(const std::string& name);

}  // namespace vok
