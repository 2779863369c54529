#pragma once
// The completion word source without any widget: which rows the popup offers for the
// text left of the insertion point, and what accepting a row does to that text.

#include <QString>
#include <QStringList>
#include <vector>

struct Suggestion {
    QString code;         // the template, inserted as written
    QString description;  // a short Chinese description
    bool operator==(const Suggestion&) const = default;
};

// _SUGGESTIONS: the statement templates, in the order the popup shows them.
const std::vector<Suggestion>& statement_suggestions();
// _KEY_NAMES: the key names offered after `key(`, in order.
const QStringList& key_names();

// The row shown in the popup: template, four blanks, a middle dot, a blank, description.
QString suggestion_row_text(const Suggestion& suggestion);

struct CompletionCheck {
    bool show = false;  // false: the popup closes
    QString prefix;     // the typed word (or the typed part after `key(`)
    std::vector<Suggestion> rows;
};

// The check run 120 ms after a letter, digit or slash: the text is the insertion point's
// line from its start up to the insertion point.
CompletionCheck completion_check(const QString& before_cursor);

struct CompletionEdit {
    int remove = 0;  // characters to delete just before the insertion point
    QString insert;  // then inserted there
};

// What accepting `code` does when the line up to the insertion point is `before_cursor`.
CompletionEdit completion_edit(const QString& before_cursor, const QString& code);
