#pragma once
// parse: program text in, the statement tree or the complete sorted list of diagnostics out.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "libraries.h"
#include "outcome.h"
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

// Everything a recogniser may look at or change for the line in hand.
struct LineContext {
    std::string_view text;  // comment-stripped and trimmed
    int line;               // 1-based source line
    int indent;             // white-space characters before the statement as written
    ImportState& imports;
    const std::vector<std::string>& source_lines;  // the prepared lines, for bodies spanning lines
    std::set<int>& skipped;                         // lines a recogniser has taken as its body
};

using Recognizer = Recognition (*)(LineContext& ctx);

// One statement line as the line loop saw it; failed lines carry no node.
struct FlatEntry {
    int indent = 0;
    NodePtr node;
    int line = 0;
};

// A whole-program check: looks at the flat list (or the built tree) and adds diagnostics.
struct ProgramView {
    const std::vector<FlatEntry>& flat;
    const NodeList& tree;  // empty before the tree is built
    std::vector<Diag>& errors;
};
using ProgramCheck = void (*)(ProgramView& program);

// Checks run after the line loop (before indentation is looked at) and after the tree build.
const std::vector<ProgramCheck>& checks_before_tree();
const std::vector<ProgramCheck>& checks_after_tree();

struct RecognitionRow {
    const char* what;
    Recognizer recognize;
};

// The statement forms in the order they are tried.
const std::vector<RecognitionRow>& recognition_table();

// A text cut at every # whose pieces are all statements of the inline grammar: the one
// node, or a MULTI of them; null when any piece is not a statement.
NodePtr _parse_statement_group(std::string_view text, int line, const ImportState& imports);

// One statement of a #-joined line, a function body or a touch body.
Recognition _parse_inline_stmt(std::string_view stmt, int line, const ImportState& imports);

}  // namespace vok
