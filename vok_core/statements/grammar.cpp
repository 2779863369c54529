// The catalogue of statements and the two orders in which they are tried. A row names its
// recogniser (and its variant inside bodies), where it may stand, and what runs the nodes
// it makes; the first row of an order that takes a statement decides it.

#include "statements/grammar.h"

namespace vok {
namespace {

// `//` comments were the old comment form; the line is refused with the new form's hint.
Recognition recognise_old_comment(LineContext& ctx) {
    if (!ctx.text.starts_with("//")) {
        return Recognition::declined();
    }
    return Recognition::error(compose(ERR_DEPRECATED, std::string(ctx.text) + "（请写成 ^注释内容^）"));
}

using K = NodeKind;

// First bytes of the texts a statement takes.
constexpr std::string_view NAME_START = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
constexpr std::string_view WORD_START = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
constexpr std::string_view ANY = "";

// clang-format off
//                         what                  where       on a line                     inside bodies                 kinds and what runs them                               first bytes, a text it holds
const Statement OLD_COMMENT{"// old comment",    ON_LINE,    recognise_old_comment,        nullptr,                      {},                                                    {"/", "//"}};
const Statement GROUP{"a # b",                   IN_BODY,    recognise_group,              nullptr,                      {{K::MULTI, exec_multi}},                              {ANY, "#"}};
const Statement PRINT{"print",                   EVERYWHERE, recognise_print,              recognise_print_inline,       {{K::PRINT, exec_print}, {K::PRINT_C, exec_print},
                                                                                                                          {K::STR_LEN, exec_str_read}, {K::STR_CHAR, exec_str_read},
                                                                                                                          {K::STR_ABOUT, exec_str_read}},                        {"p", "print"}};
const Statement OLD_BUTTON{"old button",         ON_LINE,    recognise_old_button,         nullptr,                      {{K::BUTTON, exec_declaration}},                       {"\xE6", "按钮"}};
const Statement COUNTED_LOOP{"for(n)",           EVERYWHERE, recognise_counted_loop,       nullptr,                      {{K::FOR_N, exec_counted_loop}},                       {"f", "for"}};
const Statement CONDITIONAL_LOOP{"for cond",     EVERYWHERE, recognise_conditional_loop,   nullptr,                      {{K::FOR_C, exec_conditional_loop}},                   {"f", ":"}};
const Statement IF{"if",                         EVERYWHERE, recognise_if,                 nullptr,                      {{K::IF, exec_if}},                                    {"i", ":"}};
const Statement ELSE{"else",                     EVERYWHERE, recognise_else,               recognise_else_inline,        {{K::ELSE, nullptr}},                                  {"e", "else"}};
const Statement BAD_IF{"bad if",                 INSIDE,     recognise_bad_if,             nullptr,                      {},                                                    {"i", "if"}};
const Statement BAD_FOR{"bad for",               INSIDE,     recognise_bad_for,            nullptr,                      {},                                                    {"f", "for"}};
const Statement POPUP{"popup",                   ON_LINE,    recognise_popup,              nullptr,                      {{K::POPUP, exec_popup}},                              {"{", "{pop}"}};
const Statement DIE_POPUP{"close popup",         ON_LINE,    recognise_die_popup,          nullptr,                      {{K::DIE_POP, exec_popup}},                            {"<", "<pop>"}};
const Statement STRAY_POPUP_TAG{"stray tag",     ON_LINE,    recognise_stray_popup_tag,    nullptr,                      {},                                                    {ANY, "<"}};
const Statement RANDOM{"random",                 ON_LINE,    recognise_random,             nullptr,                      {{K::BM_RAND, exec_random}},                           {NAME_START, "bm"}};
const Statement INPUT{"input",                   EVERYWHERE, recognise_input,              nullptr,                      {{K::INPUT, exec_media}},                              {NAME_START, "input"}};
const Statement OPEN_KEY{"open key",             EVERYWHERE, recognise_open_key,           recognise_open_key_inline,    {{K::OPEN_KEY, exec_media}},                           {"o", "open key"}};
const Statement DIE_KEY{"die key",               EVERYWHERE, recognise_die_key,            recognise_die_key_inline,     {{K::DIE_KEY, exec_media}},                            {"d", "die key"}};
const Statement KEY_READ{"key read",             EVERYWHERE, recognise_key_read,           recognise_key_read_inline,    {{K::KEY_READ, exec_media}},                           {NAME_START, "<key>"}};
const Statement STRAY_RANDOM{"stray random",     ON_LINE,    recognise_stray_random,       nullptr,                      {},                                                    {"b", "bm/"}};
const Statement TOUCH{"touch",                   ON_LINE,    recognise_touch,              nullptr,                      {{K::TOUCH, nullptr}},                                 {"/", "/e/"}};
const Statement XYM{"xym",                       ON_LINE,    recognise_xym,                nullptr,                      {{K::XY_MOVE, exec_library_kind}},                     {"/", "/xym/"}};
const Statement DECLARATION{"declaration",       ON_LINE,    recognise_declaration,        nullptr,                      {{K::BUTTON, exec_declaration}, {K::ITEM, exec_declaration}}, {"/", ANY}};
const Statement HIDE{"hide",                     EVERYWHERE, recognise_hide,               recognise_hide_inline,        {{K::HIDE, exec_hide_show}},                           {"/", "/h/"}};
const Statement SHOW{"show",                     EVERYWHERE, recognise_show,               nullptr,                      {{K::SHOW, exec_hide_show}},                           {"/", ANY}};
const Statement IMPORT{"import",                 ON_LINE,    recognise_import,             nullptr,                      {{K::IMPORT_SM, exec_import}, {K::IMPORT_LIB, exec_import},
                                                                                                                          {K::IMPORT_VOKIF, exec_import}, {K::IMPORT_VOKKEY, exec_media},
                                                                                                                          {K::IMPORT_BOTLIGHT, exec_botlight}, {K::IMPORT_POP, nullptr},
                                                                                                                          {K::IMPORT_BM, nullptr}},                              {"iI", ANY}};
const Statement BAD_IMPORT{"bad import",         ON_LINE,    recognise_bad_import,         nullptr,                      {},                                                    {"iI", ANY}};
const Statement SLIDE{"slide",                   EVERYWHERE, recognise_slide,              recognise_slide_inline,       {{K::MOVE, exec_move}},                                {"s", "sm:/m/"}};
const Statement SLIDE2{"slide /sm/",             EVERYWHERE, recognise_slide2,             recognise_slide2_inline,      {{K::MOVE, exec_move}},                                {"/", "/sm/"}};
const Statement MUSIC{"music",                   EVERYWHERE, recognise_music,              nullptr,                      {{K::MUSIC, exec_media}},                              {"/", "/m/"}};
const Statement JUMP{"jump",                     EVERYWHERE, recognise_jump,               nullptr,                      {{K::MOVE, exec_move}},                                {"/", "/m/"}};
const Statement WAIT{"wait",                     EVERYWHERE, recognise_wait,               nullptr,                      {{K::WAIT, exec_wait}},                                {"wW", "("}};
const Statement DEFINITION{"definition",         ON_LINE,    recognise_definition,         nullptr,                      {{K::FUNC_DEF, exec_definition}},                      {"/", "/def/"}};
const Statement CALL{"call",                     EVERYWHERE, recognise_call,               recognise_call_inline,        {{K::FUNC_CALL, exec_call}},                           {"d", "def "}};
const Statement BOTLIGHT{"botlight",             ON_LINE,    recognise_botlight,           nullptr,                      {{K::BOTLIGHT, exec_botlight}},                        {"b", "botlight_"}};
const Statement ASSIGNMENT{"assignment",         EVERYWHERE, recognise_assignment,         recognise_assignment_inline,  {{K::ASSIGN, _exec_assign}},                           {NAME_START, "="}};
const Statement BAD_NAME{"bad name",             ON_LINE,    recognise_bad_name,           nullptr,                      {},                                                    {WORD_START, "="}};
const Statement LIBRARY{"library",               EVERYWHERE, recognise_library_statement,  recognise_library_inline,     {{K::LIB_NODE, exec_library_kind}},                    {ANY, ANY}};
const Statement STRINGS{"strings",               EVERYWHERE, recognise_string_command,     nullptr,                      {{K::STR_LEN, exec_str_read}, {K::STR_CHAR, exec_str_read},
                                                                                                                          {K::STR_ABOUT, exec_str_read}, {K::STR_UPPER, exec_str_mutate},
                                                                                                                          {K::STR_LOWER, exec_str_mutate}, {K::STR_APPEND, exec_str_mutate},
                                                                                                                          {K::STR_SETAT, exec_str_mutate}},                      {"/", ANY}};
const Statement CHINESE_NAME{"chinese name",     INSIDE,     recognise_chinese_name,       nullptr,                      {},                                                    {"\xE4\xE5\xE6\xE7\xE8\xE9", ANY}};
const Statement UNRECOGNISED{"unrecognised",     INSIDE,     recognise_unrecognised,       nullptr,                      {},                                                    {ANY, ANY}};
// clang-format on

}  // namespace

const std::vector<const Statement*>& statement_catalogue() {
    static const std::vector<const Statement*> all = {
        &OLD_COMMENT, &GROUP,      &PRINT,     &OLD_BUTTON,  &COUNTED_LOOP, &CONDITIONAL_LOOP, &IF,
        &ELSE,        &BAD_IF,     &BAD_FOR,   &POPUP,       &DIE_POPUP,    &STRAY_POPUP_TAG,  &RANDOM,
        &INPUT,       &OPEN_KEY,   &DIE_KEY,   &KEY_READ,    &STRAY_RANDOM, &TOUCH,            &XYM,
        &DECLARATION, &HIDE,       &SHOW,      &IMPORT,      &BAD_IMPORT,   &SLIDE,            &SLIDE2,
        &MUSIC,       &JUMP,       &WAIT,      &DEFINITION,  &CALL,         &BOTLIGHT,         &ASSIGNMENT,
        &BAD_NAME,    &LIBRARY,    &STRINGS,   &CHINESE_NAME, &UNRECOGNISED,
    };
    return all;
}

const std::vector<const Statement*>& line_grammar() {
    static const std::vector<const Statement*> order = {
        &OLD_COMMENT,       // the deprecated comment form
        &PRINT,             // fourteen print forms, then two refusals
        &OLD_BUTTON,        // 按钮 name "text" x=0 y=0 c=31 图="a.png"
        &COUNTED_LOOP,      // for(3): / for(n)
        &CONDITIONAL_LOOP,  // for a=3:  (a loop until)
        &IF,                // if cond:
        &ELSE,              // else:
        &POPUP,             // {pop}<ti>title<ti>...{pop} (blocks merged onto one line)
        &DIE_POPUP,         // <pop>die<pop>
        &STRAY_POPUP_TAG,   // <txt> and friends outside a popup block
        &RANDOM,            // a = bm/1/10
        &INPUT,             // a = input("prompt")
        &OPEN_KEY,          // open key
        &DIE_KEY,           // die key
        &KEY_READ,          // a = <key>
        &STRAY_RANDOM,      // bm/... without a target
        &TOUCH,             // /e/name/e/#print("hit")
        &XYM,               // /xym/name/x+10 through the imported libraries
        &DECLARATION,       // /bot/name/txt/"label"/c=31/x=0/y=0, /p/...
        &HIDE,              // /h/name/h/
        &SHOW,              // /L/name/L/ (and the /l/ case error)
        &IMPORT,            // import <name>
        &BAD_IMPORT,        // any other line starting with import
        &SLIDE,             // sm:/m/name/x=0/y=0
        &SLIDE2,            // /sm/name/x=0/y=0
        &MUSIC,             // /m/"song.mp3"/m/, /m/v=50/m/, /m/s=1.5/m/, /m/die/m/
        &JUMP,              // /m/name/x=0/y=0 (after the music forms)
        &WAIT,              // wait(1.5)
        &DEFINITION,        // /def/(name)/v/p#... and its indented body
        &CALL,              // def name /p=value
        &BOTLIGHT,          // botlight_0 / botlight_1
        &ASSIGNMENT,        // a = value
        &BAD_NAME,          // 1a = value
        &LIBRARY,           // what an imported library takes
        &STRINGS,           // /len/a, /str/a/0, /str/a/b/, /str/a/and/x ...
    };
    return order;
}

const std::vector<const Statement*>& inline_grammar() {
    static const std::vector<const Statement*> order = {
        &GROUP,             // a # b
        &PRINT,             // print("a" and b) first, then the other print forms
        &WAIT,              // wait(1)
        &COUNTED_LOOP,      // for(3)   (heads get no body here)
        &CONDITIONAL_LOOP,  // for a=3:
        &IF,                // if a=3:
        &ELSE,              // else / else:
        &BAD_IF,            // if without its colon
        &BAD_FOR,           // for in neither form
        &SLIDE,             // sm:/m/a/x=1/y=2
        &SLIDE2,            // /sm/a/x=1/y=2
        &MUSIC,             // /m/"song.mp3"/m/ and the other music forms (before any jump)
        &JUMP,              // /m/a/x=1/y=2, else the /m/ hint
        &HIDE,              // /h/a/h/ (no hint of its own)
        &SHOW,              // /L/a/L/, /l/ a case error
        &INPUT,             // a = input("prompt")
        &OPEN_KEY,          // open key
        &DIE_KEY,           // die key
        &KEY_READ,          // a = <key>
        &ASSIGNMENT,        // a = value
        &CALL,              // def f /p=1
        &LIBRARY,           // imported libraries
        &STRINGS,           // /len/ and /str/ commands
        &CHINESE_NAME,      // 名字 = 1
        &UNRECOGNISED,      // anything else
    };
    return order;
}

const std::vector<ProgramCheck>& checks_before_tree() {
    static const std::vector<ProgramCheck> checks = {
        check_stage_names,    // stage object names: duplicates, clashes with variables
        check_stage_targets,  // hide and show name a declared object
    };
    return checks;
}

const std::vector<ProgramCheck>& checks_after_tree() {
    static const std::vector<ProgramCheck> checks = {
        bind_touch_events,  // /e/ bodies onto the declarations they name
        check_stage_order,  // no hide or show before its object's declaration
    };
    return checks;
}

}  // namespace vok
