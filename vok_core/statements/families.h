#pragma once
// The statement families as the parser frame and the executor see them: each family's
// source file holds its recognisers, node building and execution side by side.

#include <array>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/executor.h"
#include "engine/parser.h"

namespace vok {

// The grammar of #-pieces and bodies: its own steps, and what runs a group.
Recognition recognise_group(LineContext& ctx);          // a # b
Recognition recognise_bad_if(LineContext& ctx);         // if without its colon
Recognition recognise_bad_for(LineContext& ctx);        // for in neither form
Recognition recognise_chinese_name(LineContext& ctx);   // 名字 = 1
Recognition recognise_unrecognised(LineContext& ctx);   // anything else
Outcome exec_multi(Node& node, Walk& walk);

// Print statements and joined texts.
Recognition recognise_print(LineContext& ctx);
Recognition recognise_print_inline(LineContext& ctx);  // the joined print first, no string reads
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
Outcome exec_library_kind(Node& node, Walk& walk);  // LIB_NODE, XY_MOVE: through their library
// The outcome of a registered `move` library's executor, or nothing when none takes over.
std::optional<Outcome> move_takeover(Node& node, Walk& walk);

// Assignment and random numbers.
Recognition recognise_random(LineContext& ctx);
Recognition recognise_stray_random(LineContext& ctx);
Recognition recognise_assignment(LineContext& ctx);
Recognition recognise_assignment_inline(LineContext& ctx);  // no joins
// <name> = <value>: an ASSIGN node (its right side read as a join when `with_joins`), the
// reserved-name error, or declined.
Recognition _assignment_node(std::string_view text, int line, bool with_joins);
Recognition recognise_bad_name(LineContext& ctx);
// The rule an assignment's right side (as written, trimmed) falls under.
std::shared_ptr<const AssignShape> _assign_shape(std::string_view value);
Outcome _exec_assign(Node& node, Walk& walk);
Outcome exec_random(Node& node, Walk& walk);

// Conditions, loops and waiting.
Recognition recognise_counted_loop(LineContext& ctx);
Recognition recognise_conditional_loop(LineContext& ctx);
Recognition recognise_if(LineContext& ctx);
Recognition recognise_else(LineContext& ctx);
Recognition recognise_else_inline(LineContext& ctx);  // the colon may be left out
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
    Sym sym = NO_SYM;  // the variable's number
};
std::optional<StrRead> _match_str_read_val(std::string_view text);
EvalResult _eval_str_read(const StrRead& read, const Env& env);
// The string command node for one statement text (carrying `line`), or null.
NodePtr _parse_str_command(std::string_view text, int line);
Recognition recognise_string_command(LineContext& ctx);
Outcome exec_str_read(Node& node, Walk& walk);
// With a budget, a list that would grow past the run's memory limit is refused.
Outcome _exec_str_mutate(const Node& node, Env& env, MemoryBudget* budget = nullptr);
Outcome exec_str_mutate(Node& node, Walk& walk);
// The value an append or a replacement puts into the list.
Value _str_item_value(std::string_view item, const Env& env);
Value _str_item_value(const ItemShape& item, const Env& env);
ItemShape _item_shape(std::string_view item);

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

// Popup blocks.
// The tag names a popup block knows: ti, txt, txt2, bot, cil, h, L, b.
extern const std::array<std::string_view, 8> POPUP_TAGS;
// The next tag from `pos`: its name, where its value starts and ends, and where the scan
// goes on (after the closing form, or the end of the body when the tag is never closed).
struct PopTag {
    std::string name;
    size_t value_start = 0;
    size_t value_end = 0;
    size_t after = 0;
};
std::optional<PopTag> _pop_next_tag(std::string_view body, size_t pos);
// One popup statement, `{pop}...{pop}`: a POPUP node or a message; declines when the text
// does not end with {pop}.
Recognition _parse_popup(std::string_view content, int ln);
Recognition recognise_popup(LineContext& ctx);
Recognition recognise_die_popup(LineContext& ctx);
Recognition recognise_stray_popup_tag(LineContext& ctx);
Outcome exec_popup(Node& node, Walk& walk);  // POPUP and DIE_POP

// Input, keys and music.
// The four music forms only (play, volume, speed, pause); any other /m/ text is declined.
Recognition _parse_music_stmt(std::string_view c, int line);
Recognition _parse_input_stmt(std::string_view c, int line);
Recognition recognise_music(LineContext& ctx);
Recognition recognise_input(LineContext& ctx);
Recognition recognise_open_key(LineContext& ctx);
Recognition recognise_die_key(LineContext& ctx);
Recognition recognise_key_read(LineContext& ctx);
Outcome exec_media(Node& node, Walk& walk);  // INPUT, MUSIC, IMPORT_VOKKEY and the key statements

// Stage object declarations.
// The defaults every new stage object record starts from.
extern const StageObject BUTTON_DEFAULTS;
// A slash declaration taken apart: its fields (body and touch left empty), an error
// message, or neither when the line is no declaration this form knows.
struct BotLine {
    std::optional<StageObject> fields;
    std::optional<std::string> error;
};
BotLine _parse_bot_line(std::string_view content);
// Cuts at every slash outside quotes; quote marks stay in their segment.
std::vector<std::string> _split_bot_segments(std::string_view text);
// Trimmed, one pair of matching surrounding quotes removed; nothing when empty.
std::optional<std::string> _unquote(std::string_view text);
Recognition recognise_old_button(LineContext& ctx);
Recognition recognise_declaration(LineContext& ctx);
Recognition recognise_botlight(LineContext& ctx);
Outcome exec_declaration(Node& node, Walk& walk);  // BUTTON and ITEM
Outcome exec_botlight(Node& node, Walk& walk);     // IMPORT_BOTLIGHT and BOTLIGHT
// The line of each stage object name's first declaration among the lines' own statements.
std::map<std::string, int> _first_declarations(const std::vector<FlatEntry>& flat);
void check_stage_names(ProgramView& program);

// Stage commands.
// A coordinate as written: a whole number when it is digits, else the variable name.
Value _coord_node(std::string_view raw);
// A stored coordinate at run time, truncated toward zero; 0 for anything not numeric.
double _parse_coord(const Value& coord, const Env& env);
Recognition recognise_touch(LineContext& ctx);
Recognition recognise_xym(LineContext& ctx);
Recognition recognise_hide(LineContext& ctx);
Recognition recognise_show(LineContext& ctx);
Recognition recognise_slide(LineContext& ctx);   // sm:/m/
Recognition recognise_slide2(LineContext& ctx);  // /sm/
Recognition recognise_jump(LineContext& ctx);    // /m/ after the music forms
Outcome exec_hide_show(Node& node, Walk& walk);  // HIDE and SHOW
Outcome exec_move(Node& node, Walk& walk);
void check_stage_targets(ProgramView& program);  // before the tree: hide/show targets exist
void bind_touch_events(ProgramView& program);    // after the tree: /e/ bodies onto declarations
void check_stage_order(ProgramView& program);    // after the tree: no hide/show before its declaration

}  // namespace vok
