#pragma once
// The statement families as the parser frame and the executor see them: each family's
// source file holds its recognisers, node building and execution side by side.

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "executor.h"
#include "parser.h"

namespace vok {

// Print statements and joined texts.
Recognition recognise_print(LineContext& ctx);
Outcome exec_print(Node& node, Walk& walk);
// The print forms with the given numbers (1..14), tried in the order given.
NodePtr _match_print_forms(std::string_view text, int line, std::initializer_list<int> forms);
// Literal texts and variable names cut at every "and"; nothing when the text does not split.
std::optional<std::vector<ConcatPart>> _parse_concat_parts(std::string_view inside);

// Imports and library statements.
Recognition recognise_import(LineContext& ctx);
Recognition recognise_bad_import(LineContext& ctx);
Recognition recognise_library_statement(LineContext& ctx);
Outcome exec_import(Node& node, Walk& walk);
Outcome exec_library_node(Node& node, Walk& walk);
// The outcome of a registered `move` library's executor, or nothing when none takes over.
std::optional<Outcome> move_takeover(Node& node, Walk& walk);

// Assignment and random numbers.
Recognition recognise_random(LineContext& ctx);
Recognition recognise_stray_random(LineContext& ctx);
Recognition recognise_assignment(LineContext& ctx);
Recognition recognise_bad_name(LineContext& ctx);
Outcome _exec_assign(Node& node, Walk& walk);
Outcome exec_random(Node& node, Walk& walk);

// Conditions, loops and waiting.
Recognition recognise_counted_loop(LineContext& ctx);
Recognition recognise_conditional_loop(LineContext& ctx);
Recognition recognise_if(LineContext& ctx);
Recognition recognise_else(LineContext& ctx);
Recognition recognise_wait(LineContext& ctx);
Outcome exec_if(Node& node, Walk& walk);
Outcome exec_counted_loop(Node& node, Walk& walk);
Outcome exec_conditional_loop(Node& node, Walk& walk);
Outcome exec_wait(Node& node, Walk& walk);

// String and list commands: the value of a read form (/len/a, /str/a/0, /str/a/about/x)
// on the right of an assignment, or nothing when the text is no read form.
struct EvalResult;
std::optional<EvalResult> _eval_str_read(std::string_view text, const Env& env);
// One read form taken apart: the kind, the variable, the index (chr) and the text (about).
enum class StrReadKind { len, chr, about };
struct StrRead {
    StrReadKind kind = StrReadKind::len;
    std::string name;
    Int index = 0;
    std::string sub;
};
std::optional<StrRead> _match_str_read_val(std::string_view text);
EvalResult _eval_str_read(const StrRead& read, const Env& env);
// The string command node for one statement text (carrying `line`), or null.
NodePtr _parse_str_command(std::string_view text, int line);
Recognition recognise_string_command(LineContext& ctx);
Outcome exec_str_read(Node& node, Walk& walk);
Outcome _exec_str_mutate(const Node& node, Env& env);
// The value an append or a replacement puts into the list.
Value _str_item_value(std::string_view item, const Env& env);

// Functions.
Recognition recognise_definition(LineContext& ctx);
Recognition recognise_call(LineContext& ctx);
// A call `def <name> /<param>=<value>...`: the node, or the message for a head or an argument
// that does not fit (given as the two details a caller wants).
struct CallParse {
    NodePtr node;
    bool bad_head = false;
    std::string bad_rest;  // the remainder from the faulty argument on
};
CallParse _parse_call(std::string_view text, int line);
Outcome exec_definition(Node& node, Walk& walk);
Outcome exec_call(Node& node, Walk& walk);

// Reads a run of digits as matched by \d+; saturates instead of wrapping.
Int read_digits(std::string_view digits);

}  // namespace vok
