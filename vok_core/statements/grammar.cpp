// The catalogue of statements, in the order in which they are tried. A row names its
// recogniser (and its variant inside bodies, where the grammar differs there), where it may
// stand, and what runs the nodes it makes; the first row that takes a statement decides it.
// What a new statement takes is listed in grammar.h.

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
// Every statement, in the order in which they are tried. A program line tries the rows that
// stand ON_LINE, a #-piece or a body statement those that stand INSIDE, each from the top.
//  what                    where       on a line                     inside bodies                 kinds and what runs them                               first bytes, a text it holds
const Statement STATEMENTS[] = {
    {"// old comment",      ON_LINE,    recognise_old_comment,        nullptr,                      {},                                                    {"/", "//"}},         // the deprecated comment form
    {"a # b",               IN_BODY,    recognise_group,              nullptr,                      {{K::MULTI, exec_multi}},                              {ANY, "#"}},          // a # b
    {"print",               EVERYWHERE, recognise_print,              recognise_print_inline,       {{K::PRINT, exec_print}, {K::PRINT_C, exec_print},
                                                                                                     {K::STR_LEN, exec_str_read}, {K::STR_CHAR, exec_str_read},
                                                                                                     {K::STR_ABOUT, exec_str_read}},                        {"p", "print"}},      // fourteen print forms, then two refusals; inside, print("a" and b) first
    {"old button",          ON_LINE,    recognise_old_button,         nullptr,                      {{K::BUTTON, exec_declaration}},                       {"\xE6", "按钮"}},   // 按钮 name "text" x=0 y=0 c=31 图="a.png"
    {"for(n)",              EVERYWHERE, recognise_counted_loop,       nullptr,                      {{K::FOR_N, exec_counted_loop}},                       {"f", "for"}},        // for(3): / for(n)  (heads get no body inside)
    {"for cond",            EVERYWHERE, recognise_conditional_loop,   nullptr,                      {{K::FOR_C, exec_conditional_loop}},                   {"f", ":"}},          // for a=3:  (a loop until)
    {"if",                  EVERYWHERE, recognise_if,                 nullptr,                      {{K::IF, exec_if}},                                    {"i", ":"}},          // if cond:
    {"else",                EVERYWHERE, recognise_else,               recognise_else_inline,        {{K::ELSE, nullptr}},                                  {"e", "else"}},       // else:  (inside, else alone too)
    {"bad if",              INSIDE,     recognise_bad_if,             nullptr,                      {},                                                    {"i", "if"}},         // if without its colon
    {"bad for",             INSIDE,     recognise_bad_for,            nullptr,                      {},                                                    {"f", "for"}},        // for in neither form
    {"popup",               ON_LINE,    recognise_popup,              nullptr,                      {{K::POPUP, exec_popup}},                              {"{", "{pop}"}},      // {pop}<ti>title<ti>...{pop} (blocks merged onto one line)
    {"close popup",         ON_LINE,    recognise_die_popup,          nullptr,                      {{K::DIE_POP, exec_popup}},                            {"<", "<pop>"}},      // <pop>die<pop>
    {"stray tag",           ON_LINE,    recognise_stray_popup_tag,    nullptr,                      {},                                                    {ANY, "<"}},          // <txt> and friends outside a popup block
    {"random",              ON_LINE,    recognise_random,             nullptr,                      {{K::BM_RAND, exec_random}},                           {NAME_START, "bm"}},  // a = bm/1/10
    {"input",               EVERYWHERE, recognise_input,              nullptr,                      {{K::INPUT, exec_media}},                              {NAME_START, "input"}}, // a = input("prompt")
    {"open key",            EVERYWHERE, recognise_open_key,           nullptr,                      {{K::OPEN_KEY, exec_media}},                           {"o", "open key"}},   // open key
    {"die key",             EVERYWHERE, recognise_die_key,            nullptr,                      {{K::DIE_KEY, exec_media}},                            {"d", "die key"}},    // die key
    {"key read",            EVERYWHERE, recognise_key_read,           nullptr,                      {{K::KEY_READ, exec_media}},                           {NAME_START, "<key>"}}, // a = <key>
    {"stray random",        ON_LINE,    recognise_stray_random,       nullptr,                      {},                                                    {"b", "bm/"}},        // bm/... without a target
    {"touch",               ON_LINE,    recognise_touch,              nullptr,                      {{K::TOUCH, nullptr}},                                 {"/", "/e/"}},        // /e/name/e/#print("hit")
    {"xym",                 ON_LINE,    recognise_xym,                nullptr,                      {{K::XY_MOVE, exec_library_kind}},                     {"/", "/xym/"}},      // /xym/name/x+10 through the imported libraries
    {"declaration",         ON_LINE,    recognise_declaration,        nullptr,                      {{K::BUTTON, exec_declaration}, {K::ITEM, exec_declaration}}, {"/", ANY}}, // /bot/name/txt/"label"/c=31/x=0/y=0, /p/...
    {"hide",                EVERYWHERE, recognise_hide,               nullptr,                      {{K::HIDE, exec_hide_show}},                           {"/", "/h/"}},        // /h/name/h/
    {"show",                EVERYWHERE, recognise_show,               nullptr,                      {{K::SHOW, exec_hide_show}},                           {"/", ANY}},          // /L/name/L/ (and the /l/ case error)
    {"import",              ON_LINE,    recognise_import,             nullptr,                      {{K::IMPORT_SM, exec_import}, {K::IMPORT_LIB, exec_import},
                                                                                                     {K::IMPORT_VOKIF, exec_import}, {K::IMPORT_VOKKEY, exec_media},
                                                                                                     {K::IMPORT_BOTLIGHT, exec_botlight}, {K::IMPORT_POP, nullptr},
                                                                                                     {K::IMPORT_BM, nullptr}},                              {"iI", ANY}},         // import <name>
    {"bad import",          ON_LINE,    recognise_bad_import,         nullptr,                      {},                                                    {"iI", ANY}},         // any other line starting with import
    {"slide",               EVERYWHERE, recognise_slide,              nullptr,                      {{K::MOVE, exec_move}},                                {"s", "sm:/m/"}},     // sm:/m/name/x=0/y=0
    {"slide /sm/",          EVERYWHERE, recognise_slide2,             nullptr,                      {{K::MOVE, exec_move}},                                {"/", "/sm/"}},       // /sm/name/x=0/y=0
    {"music",               EVERYWHERE, recognise_music,              nullptr,                      {{K::MUSIC, exec_media}},                              {"/", "/m/"}},        // /m/"song.mp3"/m/, /m/v=50/m/, /m/s=1.5/m/, /m/die/m/
    {"jump",                EVERYWHERE, recognise_jump,               nullptr,                      {{K::MOVE, exec_move}},                                {"/", "/m/"}},        // /m/name/x=0/y=0 (after the music forms)
    {"wait",                EVERYWHERE, recognise_wait,               nullptr,                      {{K::WAIT, exec_wait}},                                {"wW", "("}},         // wait(1.5)
    {"definition",          ON_LINE,    recognise_definition,         nullptr,                      {{K::FUNC_DEF, exec_definition}},                      {"/", "/def/"}},      // /def/(name)/v/p#... and its indented body
    {"call",                EVERYWHERE, recognise_call,               nullptr,                      {{K::FUNC_CALL, exec_call}},                           {"d", "def "}},       // def name /p=value
    {"botlight",            ON_LINE,    recognise_botlight,           nullptr,                      {{K::BOTLIGHT, exec_botlight}},                        {"b", "botlight_"}},  // botlight_0 / botlight_1
    {"assignment",          EVERYWHERE, recognise_assignment,         recognise_assignment_inline,  {{K::ASSIGN, _exec_assign}},                           {NAME_START, "="}},   // a = value  (inside, no joins)
    {"bad name",            ON_LINE,    recognise_bad_name,           nullptr,                      {},                                                    {WORD_START, "="}},   // 1a = value
    {"library",             EVERYWHERE, recognise_library_statement,  nullptr,                      {{K::LIB_NODE, exec_library_kind}},                    {ANY, ANY}},          // what an imported library takes
    {"strings",             EVERYWHERE, recognise_string_command,     nullptr,                      {{K::STR_LEN, exec_str_read}, {K::STR_CHAR, exec_str_read},
                                                                                                     {K::STR_ABOUT, exec_str_read}, {K::STR_UPPER, exec_str_mutate},
                                                                                                     {K::STR_LOWER, exec_str_mutate}, {K::STR_APPEND, exec_str_mutate},
                                                                                                     {K::STR_SETAT, exec_str_mutate}},                      {"/", ANY}},          // /len/a, /str/a/0, /str/a/b/, /str/a/and/x ...
    {"chinese name",        INSIDE,     recognise_chinese_name,       nullptr,                      {},                                                    {"\xE4\xE5\xE6\xE7\xE8\xE9", ANY}}, // 名字 = 1
    {"unrecognised",        INSIDE,     recognise_unrecognised,       nullptr,                      {},                                                    {ANY, ANY}},          // anything else
};
// clang-format on

// The rows that stand in `place`, in the order of the table.
std::vector<const Statement*> rows_standing(unsigned place) {
    std::vector<const Statement*> rows;
    for (const Statement& statement : STATEMENTS) {
        if (statement.where & place) {
            rows.push_back(&statement);
        }
    }
    return rows;
}

}  // namespace

const std::vector<const Statement*>& statement_catalogue() {
    static const std::vector<const Statement*> all = rows_standing(EVERYWHERE);
    return all;
}

const std::vector<const Statement*>& line_grammar() {
    static const std::vector<const Statement*> order = rows_standing(ON_LINE);
    return order;
}

const std::vector<const Statement*>& inline_grammar() {
    static const std::vector<const Statement*> order = rows_standing(INSIDE);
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
