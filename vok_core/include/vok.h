#pragma once
// The interpreter core as hosts see it: parse a program, run it or one of its event
// bodies, and read what the run produced. Hosts (the console host, the editor, the mobile
// host) include this header and nothing else of the core.
//
// The records a run produces, the environment with the host callbacks and the statement
// tree are in model.h; values in value.h.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model.h"
#include "value.h"

namespace vok {

// ---------------------------------------------------------------------------------------
// Parsing.

struct ParseResult {
    NodeList tree;            // the body of the root BLOCK; empty when there are errors
    std::vector<Diag> errors; // sorted by line; empty on success
    bool ok() const { return errors.empty(); }
};

ParseResult parse(std::string_view source);

// A button declaration as the parsed program writes it, for a host that shows the stage
// before the program runs. Fields the declaration leaves out are absent.
struct ButtonDeclaration {
    std::string name;
    std::optional<std::string> text;
    std::optional<std::string> text_kind;
    std::optional<std::string> image;
    std::optional<Value> x;
    std::optional<Value> y;
    std::optional<Int> color;
    NodeList body;  // the click body
};

// Every button declaration of a tree, depth first in the order written: a statement, then
// its body, then its else branch. Declarations in touch bodies are not looked at.
std::vector<ButtonDeclaration> button_declarations(const NodeList& tree);

// ---------------------------------------------------------------------------------------
// Running.

struct RunResult {
    OutputList output;
    std::vector<Diag> errors;
    StageListPtr stage = std::make_shared<StageList>();
    EnvPtr env = std::make_shared<Env>();
    MoveList moves;
    PopupList popups;
};

// Parses and runs a whole program. `extra` entries are copied into the new environment
// after `ver` (so they may replace it); `__buttons__` always stays the run's object list.
RunResult run_vok(std::string_view source, const HostCallbacks& host = {},
                  const std::vector<std::pair<std::string, Value>>& extra = {});

// The result of an event body: nothing, a diagnostic, or a bare message (line -1) when
// an unforeseen failure stopped it.
std::optional<Diag> run_handler(const NodeList& body, Env& env, OutputList& output, StageList& objects,
                                StageList* registry = nullptr, MoveList* moves = nullptr,
                                PopupList* popups = nullptr);

// The mobile host's entry points, served from the stage-event table of the latest run.
struct ButtonEventResult {
    OutputList output;
    std::optional<Diag> error;
    MoveList moves;
    PopupList popups;
};
ButtonEventResult run_button_event(const std::string& name, const std::string& kind, StageList& stage, Env& env);
std::vector<std::string> get_touch_names(const StageList& stage);

// ---------------------------------------------------------------------------------------
// Output colours and stage texts.

struct Color {
    // Start sequences of the foreground colours 30..37.
    static const std::array<std::pair<int, std::string_view>, 8> MAP;
    static constexpr std::string_view END = "\x1b[0m";
    static std::optional<std::string_view> start(int code);
    // The text wrapped in its colour's sequences; unchanged for any other code.
    static std::string apply(std::string_view text, std::optional<int> code);
};

// Replaces str(expression) fragments, then `str name` fragments, by the text form of
// their values. Fragments that cannot be filled stay as written; never fails.
std::string _interpolate_text(std::string_view text, const Env& env);
Value _interpolate_text(const Value& value, const Env& env);

// ---------------------------------------------------------------------------------------
// UTF-8, for hosts that read program files.

// Decodes one code point at byte offset i and advances i; invalid bytes decode as U+FFFD.
char32_t next_code_point(std::string_view s, size_t& i);
bool is_valid_utf8(std::string_view s);

}  // namespace vok
