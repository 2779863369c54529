#pragma once
// parse: program text in, the statement tree or the complete sorted list of diagnostics out.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/libraries.h"
#include "model/outcome.h"
#include "vok.h"

namespace vok {

// What the import lines above the current line have switched on.
struct ImportState {
    bool sm = false;
    bool botlight = false;
    bool pop = false;
    bool bm = false;
    bool vokkey = false;
    ImportedLibs libs;  // libraries imported by this parse, in order
    bool has_lib(std::string_view name) const;
};

// Removes ^comments^ and everything after ← outside quotes, then trailing white space.
std::string _strip_inline_comments(std::string_view line);
// The same, copying into `buffer` only when the line holds a comment mark.
std::string_view _without_comments(std::string_view line, std::string& buffer);

// What one recogniser makes of a line: declines, yields a node, or yields a diagnostic.
struct Recognition {
    enum class Outcome { declined, node, diagnostic } outcome = Outcome::declined;
    NodePtr node;
    std::string message;
    std::vector<std::string> notes;  // further diagnostics of the same line, recorded before `message`

    static Recognition declined() { return {}; }
    static Recognition of(NodePtr n) { return {Outcome::node, std::move(n), {}, {}}; }
    static Recognition error(std::string m) { return {Outcome::diagnostic, nullptr, std::move(m), {}}; }
    bool took() const { return outcome != Outcome::declined; }
};

// Where a statement stands. Pieces of a #-joined line, function bodies and touch bodies
// share one grammar; program lines have their own.
enum Place : unsigned {
    ON_LINE = 1,   // a program line of its own
    IN_PIECE = 2,  // a piece of a #-joined line
    IN_BODY = 4,   // a statement of a function body or a touch body
};
inline constexpr unsigned INSIDE = IN_PIECE | IN_BODY;
inline constexpr unsigned EVERYWHERE = ON_LINE | INSIDE;

// Everything a recogniser may look at or change for the statement in hand.
struct LineContext {
    std::string_view text;  // comment-stripped and trimmed
    int line;               // 1-based source line (a body statement carries its head's line)
    int indent;             // white-space characters before the statement as written
    const ImportState& imports;
    Place place = ON_LINE;
    // Program lines only; null inside bodies, where no statement changes them.
    ImportState* import_switches = nullptr;               // what an import line switches on
    const std::vector<std::string_view>* source_lines = nullptr;  // the prepared lines, for bodies spanning lines
    std::set<int>* skipped = nullptr;                      // lines a recogniser has taken as its body
};

using Recognizer = Recognition (*)(LineContext& ctx);

// One statement line as the line loop saw it; failed lines carry no node.
struct FlatEntry {
    NodePtr node;
    int indent = 0;
    int line = 0;
};

// A whole-program check: looks at the flat list (or the built tree) and adds diagnostics.
struct ProgramView {
    const std::vector<FlatEntry>& flat;
    const NodeList& tree;  // empty before the tree is built
    std::vector<Diag>& errors;
};
using ProgramCheck = void (*)(ProgramView& program);

// A text cut at every # whose pieces are all statements of the inline grammar: the one
// node, or a MULTI of them; null when any piece is not a statement.
NodePtr _parse_statement_group(std::string_view text, int line, const ImportState& imports);

// One statement of a #-joined line (`place` IN_PIECE), a function body or a touch body.
Recognition _parse_inline_stmt(std::string_view stmt, int line, const ImportState& imports, Place place = IN_BODY);

}  // namespace vok
