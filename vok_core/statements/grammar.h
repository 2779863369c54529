#pragma once
// The catalogue of statements: one row per statement of the language, carrying how it is
// recognised, where it may stand, how it reads inside bodies when that differs, and the
// family function that runs each kind of node it makes. The table in grammar.cpp is the
// only list: both grammars (program lines; #-pieces and bodies) are its rows that stand
// there, in table order, and the executor's dispatch is read off the same rows.
//
// A new statement takes:
//   - in its family's source file, its recogniser (one function; it reads `ctx.place` where
//     its wording differs inside bodies) and, for a new kind of node, the handler that runs
//     it, both declared in families.h under the family's heading;
//   - a new kind of node, when it makes one: a line in VOK_NODE_KINDS;
//   - one row in the table in grammar.cpp, at the place where it is to be tried.

#include <string_view>
#include <vector>

#include "statements/families.h"

namespace vok {

// A kind of node a statement makes, and what runs it (null: running it does nothing).
struct KindRun {
    NodeKind kind;
    Handler run;
};

// What every text a statement takes has: one of a few first bytes, and a piece of text
// somewhere. A text without them is not offered to the statement at all, which only saves
// the work: the statement would decline it.
struct Prefilter {
    // `first`: the bytes such a text can begin with, empty for any; `holds`: a text such a
    // text holds, empty for nothing in particular.
    constexpr Prefilter(std::string_view first, std::string_view holds) : holds(holds) {
        for (size_t b = 0; b < 256; ++b) {
            may_start[b] = first.empty();
        }
        for (const char c : first) {
            may_start[static_cast<unsigned char>(c)] = true;
        }
    }
    bool starts(char c) const { return may_start[static_cast<unsigned char>(c)]; }

    std::string_view holds;
    bool may_start[256] = {};  // by first byte: looked up, not searched, for every line and row
};

struct Statement {
    const char* what;
    unsigned where;              // Place flags: where the statement may stand
    Recognizer recognise;        // the form on a program line, and inside unless `inside` is set
    Recognizer inside;           // the form in #-pieces and bodies, where its wording or rules differ
    std::vector<KindRun> kinds;  // the kinds of node it makes
    Prefilter takes;             // in both places

    Recognizer form_at(Place place) const { return place != ON_LINE && inside ? inside : recognise; }
    // False when the statement surely declines the (trimmed, non-empty) text.
    bool may_take(std::string_view text) const {
        return takes.starts(text.front()) &&
               (takes.holds.empty() || text.find(takes.holds) != std::string_view::npos);
    }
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
