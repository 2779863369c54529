#pragma once
// The faulty lines of the program, marked in the code editor: a dark red line with a red
// wave under its text, and its number in red in the gutter. Also the line a watched
// program rests at, lit by a band across it, drawn with the faults so neither hides the other.
//
// Two sources feed the marks. The background parse gives the lines of its diagnostics
// each time it runs. A failed run gives the lines of its errors, run-time ones included;
// those marks stay on their lines while the lines read as they did at the run, and go
// when a line is changed or another program is loaded.

#include <QString>
#include <QTextCursor>
#include <set>
#include <vector>

#include "model.h"

class LineNumberArea;
class QPlainTextEdit;

class FaultMarks {
public:
    explicit FaultMarks(QPlainTextEdit* editor);

    void set_gutter(LineNumberArea* gutter);
    // The diagnostics of the latest background parse.
    void set_parse_errors(const std::vector<vok::Diag>& errors);
    // The errors of the run that just ended (an empty list: a new run starts).
    void set_run_errors(const std::vector<vok::Diag>& errors);
    // Forgets every mark: the editor holds another program.
    void clear();
    // Shows the marks as the text stands now: a changed run-error line loses its mark at once.
    void refresh();

    // The line (1-based) a paused or slowed program rests at; 0: none.
    void set_current_line(int line);
    int current_line() const { return _current_line; }

    // The marked lines (1-based) as they stand now.
    std::set<int> lines() const;

private:
    struct RunMark {
        QTextCursor at;  // follows the line through edits above it
        QString text;    // the line as it read at the run
    };

    void _drop_changed_run_marks();
    void _show();

    QPlainTextEdit* _editor;
    LineNumberArea* _gutter = nullptr;
    std::set<int> _parse_lines;
    std::vector<RunMark> _run_marks;
    int _current_line = 0;
};
