// The order in which statement forms are tried. The first row that takes a line decides
// it; families add their rows here in their place in the order.

#include "families.h"

namespace vok {
namespace {

// `//` comments were the old comment form; the line is refused with the new form's hint.
Recognition recognise_old_comment(LineContext& ctx) {
    if (!ctx.text.starts_with("//")) {
        return Recognition::declined();
    }
    return Recognition::error(compose(ERR_DEPRECATED, std::string(ctx.text) + "（请写成 ^注释内容^）"));
}

}  // namespace

const std::vector<RecognitionRow>& recognition_table() {
    static const std::vector<RecognitionRow> rows = {
        {"// old comment", recognise_old_comment},  // the deprecated comment form
        {"print", recognise_print},                 // fourteen print forms, then two refusals
        {"old button", recognise_old_button},       // 按钮 name "text" x=0 y=0 c=31 图="a.png"
        {"for(n)", recognise_counted_loop},         // for(3): / for(n)
        {"for cond", recognise_conditional_loop},   // for a=3:  (a loop until)
        {"if", recognise_if},                       // if cond:
        {"else", recognise_else},                   // else:
        {"popup", recognise_popup},                 // {pop}<ti>title<ti>...{pop} (blocks merged onto one line)
        {"close popup", recognise_die_popup},       // <pop>die<pop>
        {"stray popup tag", recognise_stray_popup_tag},  // <txt> and friends outside a popup block
        {"random", recognise_random},               // a = bm/1/10
        {"input", recognise_input},                 // a = input("prompt")
        {"open key", recognise_open_key},           // open key
        {"die key", recognise_die_key},             // die key
        {"key read", recognise_key_read},           // a = <key>
        {"stray random", recognise_stray_random},   // bm/... without a target
        {"touch", recognise_touch},                 // /e/name/e/#print("hit")
        {"xym", recognise_xym},                     // /xym/name/x+10 through the imported libraries
        {"declaration", recognise_declaration},     // /bot/name/txt/"label"/c=31/x=0/y=0, /p/...
        {"hide", recognise_hide},                   // /h/name/h/
        {"show", recognise_show},                   // /L/name/L/ (and the /l/ case error)
        {"import", recognise_import},               // import <name>
        {"bad import", recognise_bad_import},       // any other line starting with import
        {"slide", recognise_slide},                 // sm:/m/name/x=0/y=0
        {"slide /sm/", recognise_slide2},           // /sm/name/x=0/y=0
        {"music", recognise_music},                 // /m/"song.mp3"/m/, /m/v=50/m/, /m/s=1.5/m/, /m/die/m/
        {"jump", recognise_jump},                   // /m/name/x=0/y=0 (after the music forms)
        {"wait", recognise_wait},                   // wait(1.5)
        {"definition", recognise_definition},       // /def/(name)/v/p#... and its indented body
        {"call", recognise_call},                   // def name /p=value
        {"botlight", recognise_botlight},           // botlight_0 / botlight_1
        {"assignment", recognise_assignment},       // a = value
        {"bad name", recognise_bad_name},           // 1a = value
        {"library", recognise_library_statement},   // what an imported library takes
        {"strings", recognise_string_command},      // /len/a, /str/a/0, /str/a/b/, /str/a/and/x ...
    };
    return rows;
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
