#pragma once
// The colouring pass without any widget: which tag covers which characters of a program.
//
// A line gets at most one leading-command tag (by how its trimmed text starts) and then
// keyword tags wherever a keyword stands on its own outside quotes. A line that the parser
// reports as unrecognisable ("无法识别") is red from end to end and gets nothing else.
// Positions are QString positions (UTF-16 units), the units QTextLayout formats use.

#include <QString>
#include <array>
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
};

struct TagInfo {
    Tag tag;
    const char* name;
    const char* colour;
};

// All thirteen tags with their colours, in priority order.
const std::array<TagInfo, 13>& highlight_tags();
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

// The tags of one line that the parser did not mark: leading command, then keywords.
// Keywords count within the first 10,000 characters of the line's trimmed text.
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
