#pragma once
// The catalogue of statements: one row per statement of the language, carrying how it is
// recognised, where it may stand, how it reads inside bodies when that differs, and the
// family function that runs each kind of node it makes. The two grammars (program lines;
// #-pieces and bodies) are orders of these rows, and the executor's dispatch is read off
// the same rows. A new statement is one row here plus one family file.

#include <vector>

#include "families.h"

namespace vok {

// A kind of node a statement makes, and what runs it (null: running it does nothing).
struct KindRun {
    NodeKind kind;
    Handler run;
};

struct Statement {
    const char* what;
    unsigned where;              // Place flags: where the statement may stand
    Recognizer recognise;        // the form on a program line, and inside unless `inside` is set
    Recognizer inside;           // the form in #-pieces and bodies, where its wording or rules differ
    std::vector<KindRun> kinds;  // the kinds of node it makes

    Recognizer form_at(Place place) const { return place != ON_LINE && inside ? inside : recognise; }
};

// Every statement, each once.
const std::vector<const Statement*>& statement_catalogue();
// The order in which a program line tries the statements; the first that takes it decides.
const std::vector<const Statement*>& line_grammar();
// The order in which a #-piece or a body statement tries them.
const std::vector<const Statement*>& inline_grammar();

// Checks run after the line loop (before indentation is looked at) and after the tree build.
const std::vector<ProgramCheck>& checks_before_tree();
const std::vector<ProgramCheck>& checks_after_tree();

}  // namespace vok
