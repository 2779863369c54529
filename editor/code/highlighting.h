#pragma once
// The colouring pass without any widget: which tag covers which characters of a program.
//
// A line gets at most one leading-command tag (by how its trimmed text starts), keyword
// tags wherever a keyword stands on its own outside quotes and comments, and a dim tag on
// each comment, read as the parser strips it: `^…^` and `←` to the line's end outside
// quotes. A line that the parser reports as unrecognisable ("无法识别") is red from end to
// end and gets nothing else.
// Positions are QString positions (UTF-16 units), the units QTextLayout formats use.

#include <QString>
#include <array>
#include <optional>
#include <set>
#include <vector>

#include "model.h"

// In priority order: where two tags cover the same character, the later one wins.
enum class Tag {
    kw_entry,
    kw_bot,
    kw_item,
    kw_def,
    kw_print,
    kw_wait,
    kw_import,
    kw_move,
    kw_hide,
    kw_show,
    kw_ctrl,
    kw_str,
    kw_err,
    kw_comment,
};

constexpr size_t TAG_COUNT = 14;

struct TagInfo {
    Tag tag;
    const char* name;
    const char* colour;
    bool italic = false;
};

// All tags with their colours, in priority order.
const std::array<TagInfo, TAG_COUNT>& highlight_tags();
const TagInfo& tag_info(Tag tag);

struct TagSpan {
    int line;   // 1-based
    int start;  // within the line
    int length;
    Tag tag;
    bool operator==(const TagSpan&) const = default;
};

// White space as the language trims it: every Unicode space, tab and line break.
bool is_vok_space(char32_t cp);
// True when the text is empty or white space only; the pass then leaves the tags alone.
bool is_blank(const QString& text);

// The `kw_comment` spans of one line read on its own: what comment removal drops from it.
std::vector<TagSpan> line_comments(const QString& line, int line_no);
// The `kw_comment` spans of a whole program's lines, ordered by line, read as the parser
// reads them: the entry line has no comments, and the inner lines of a popup block are
// one text, so a comment opened on one of them can close on a later one and a `←` dims
// the rest of the block, its closing mark included.
std::vector<TagSpan> comment_spans(const QStringList& lines);

// The tags of one line that the parser did not mark: leading command, keywords, then the
// line's comments, given as `kw_comment` spans. Keywords count within the first 10,000
// characters of the line's trimmed text; none inside a comment, and the quotes inside a
// comment do not count.
std::vector<TagSpan> highlight_line(const QString& line, int line_no, const std::vector<TagSpan>& comments);
// The same with the comments of the line read on its own.
std::vector<TagSpan> highlight_line(const QString& line, int line_no);

// Lines of the diagnostics that mark a line red: line above 0, message holding "无法识别".
std::set<int> unrecognised_lines(const std::vector<vok::Diag>& errors);
// Parses the program as a run would; a failing parse reports nothing.
std::vector<vok::Diag> parse_diagnostics(const QString& program);
// The lines of parse_diagnostics that are marked red.
std::set<int> lines_marked_by_parse(const QString& program);

// The whole pass over a program's lines (split at "\n"): spans ordered by line, then by
// tag priority (the order to apply them in), then by position.
std::vector<TagSpan> highlight_text(const QString& program, const std::set<int>& err_lines);

// The characters [start, end) of a text carry `tag`; each range lies within one line.
struct TagRange {
    int start;
    int end;
    Tag tag;
    bool operator==(const TagRange&) const = default;
};

// The spans of a pass as positions in the text they were found in, ordered by start
// (spans of one start keep their priority order).
std::vector<TagRange> span_ranges(const QString& program, const std::vector<TagSpan>& spans);
// The whole pass, parse included, as ranges: what the editor computes away from its
// window thread. Lines end in "\n" or in the paragraph separator a text document uses.
// Nothing for a blank text, whose tags stay as they are.
struct ColouringPass {
    std::vector<TagRange> ranges;
    std::vector<vok::Diag> errors;  // the parse's diagnostics, for the marked lines
};
std::optional<ColouringPass> colouring_pass(QString program);
