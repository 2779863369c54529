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
        {"for(n)", recognise_counted_loop},         // for(3): / for(n)
        {"for cond", recognise_conditional_loop},   // for a=3:  (a loop until)
        {"if", recognise_if},                       // if cond:
        {"else", recognise_else},                   // else:
        {"random", recognise_random},               // a = bm/1/10
        {"stray random", recognise_stray_random},   // bm/... without a target
        {"import", recognise_import},               // import <name>
        {"bad import", recognise_bad_import},       // any other line starting with import
        {"wait", recognise_wait},                   // wait(1.5)
        {"definition", recognise_definition},       // /def/(name)/v/p#... and its indented body
        {"call", recognise_call},                   // def name /p=value
        {"assignment", recognise_assignment},       // a = value
        {"bad name", recognise_bad_name},           // 1a = value
        {"library", recognise_library_statement},   // what an imported library takes
        {"strings", recognise_string_command},      // /len/a, /str/a/0, /str/a/b/, /str/a/and/x ...
    };
    return rows;
}

const std::vector<ProgramCheck>& checks_before_tree() {
    static const std::vector<ProgramCheck> checks = {};
    return checks;
}

const std::vector<ProgramCheck>& checks_after_tree() {
    static const std::vector<ProgramCheck> checks = {};
    return checks;
}

}  // namespace vok
