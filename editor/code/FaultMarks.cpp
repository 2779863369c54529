/*
 * Gathers faulty line numbers from two diagnostic sources and paints them on a plain text editor
 * as extra selections, passing the same lines and the current line to an optional gutter. Parse
 * errors are kept only as line numbers. Run errors keep a cursor on the line and the line's text
 * at run time, and are dropped once that text differs. Every setter ends in _show, which
 * recomputes lines() and rebuilds the editor's whole selection list from scratch, so each state
 * change must pass through it.
 */
#include "code/FaultMarks.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include "code/LineNumberArea.h"

namespace {

// Nobody writes thousands of faults by hand; a pasted file full of them keeps painting
// and typing quick by marking only the first ones.
constexpr size_t MOST_MARKED_LINES = 2000;

const QColor FAULT_LINE{0x4b, 0x1e, 0x1e};
const QColor FAULT_WAVE{0xf4, 0x47, 0x47};
// The resting line: a muted yellow that the light text still reads well on.
const QColor CURRENT_LINE{0x5a, 0x4f, 0x16};

// Skips non-positive lines and keeps at most MOST_MARKED_LINES distinct lines, taken in the order
// the diagnostics arrive; a duplicate never uses up room under the cap.
std::set<int> lines_of(const std::vector<vok::Diag>& errors) {
    std::set<int> lines;
    for (const vok::Diag& diag : errors) {
        if (diag.line > 0 && lines.size() < MOST_MARKED_LINES) {
            lines.insert(diag.line);
        }
    }
    return lines;
}

void add_marks_of(const QTextBlock& block, QList<QTextEdit::ExtraSelection>& marks) {
    QTextEdit::ExtraSelection line;
    line.cursor = QTextCursor(block);
    line.format.setBackground(FAULT_LINE);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    marks << line;
    // A block's length counts its line end, so an empty line has length 1 and gets only the
    // background, with no characters to underline.
    if (block.length() > 1) {
        QTextEdit::ExtraSelection wave;
        wave.cursor = QTextCursor(block);
        wave.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        wave.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        wave.format.setUnderlineColor(FAULT_WAVE);
        marks << wave;
    }
}

}  // namespace

FaultMarks::FaultMarks(QPlainTextEdit* editor) : _editor(editor) {}

void FaultMarks::set_gutter(LineNumberArea* gutter) {
    _gutter = gutter;
    _show();
}

void FaultMarks::set_parse_errors(const std::vector<vok::Diag>& errors) {
    _parse_lines = lines_of(errors);
    // A new parse follows edits, so run marks whose lines have changed are dropped at the same
    // time.
    _drop_changed_run_marks();
    _show();
}

void FaultMarks::set_run_errors(const std::vector<vok::Diag>& errors) {
    _run_marks.clear();
    for (int line : lines_of(errors)) {
        // Diagnostics are 1-based and blocks are 0-based; a line past the end gives an invalid
        // block and is skipped.
        const QTextBlock block = _editor->document()->findBlockByNumber(line - 1);
        if (block.isValid()) {
            // The cursor at the block's start moves with edits above it, so the mark follows its
            // line; the text is stored to notice when the line itself changes.
            _run_marks.push_back({QTextCursor(block), block.text()});
        }
    }
    _show();
}

void FaultMarks::clear() {
    _parse_lines.clear();
    _run_marks.clear();
    _current_line = 0;
    _show();
}

void FaultMarks::set_current_line(int line) {
    // Skipping an unchanged line avoids rebuilding every selection on each step of a watched
    // program.
    if (line == _current_line) {
        return;
    }
    _current_line = line;
    _show();
}

void FaultMarks::refresh() {
    _drop_changed_run_marks();
    _show();
}

std::set<int> FaultMarks::lines() const {
    std::set<int> lines;
    const int count = _editor->document()->blockCount();
    for (int line : _parse_lines) {
        if (line <= count) {
            lines.insert(line);
        }
    }
    for (const RunMark& mark : _run_marks) {
        // Run marks are checked here as well, so a changed line stops showing before
        // _drop_changed_run_marks removes it; a line inserted above moves the cursor down, so the
        // mark shows at its new number.
        if (mark.at.block().text() == mark.text) {
            lines.insert(mark.at.blockNumber() + 1);
        }
    }
    return lines;
}

void FaultMarks::_drop_changed_run_marks() {
    std::erase_if(_run_marks, [](const RunMark& mark) { return mark.at.block().text() != mark.text; });
}

void FaultMarks::_show() {
    const std::set<int> marked = lines();
    QList<QTextEdit::ExtraSelection> marks;
    // Under the fault marks: a program that rests on a faulty line shows it red.
    const QTextBlock current = _editor->document()->findBlockByNumber(_current_line - 1);
    if (_current_line > 0 && current.isValid()) {
        QTextEdit::ExtraSelection band;
        band.cursor = QTextCursor(current);
        band.format.setBackground(CURRENT_LINE);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << band;
    }
    // The band is added before the fault marks, so a fault's red background is painted over it on
    // a faulty resting line.
    for (int line : marked) {
        add_marks_of(_editor->document()->findBlockByNumber(line - 1), marks);
    }
    _editor->setExtraSelections(marks);
    if (_gutter != nullptr) {
        _gutter->set_marked_lines(marked);
        // A resting line past the end of the text clears the arrow instead of pointing at nothing.
        _gutter->set_arrow_line(current.isValid() ? _current_line : 0);
    }
}
