#include "LineNumberArea.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "Accessibility.h"
#include "Theme.h"

LineNumberArea::LineNumberArea(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("line_numbers"));
    setAccessibleName(QStringLiteral("行号"));
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    name_scroll_bars(this, QStringLiteral("行号"));
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: #252526; color: #555; border: none; }"));
    set_font_points(11);
    set_line_count(1);
}

void LineNumberArea::set_font_points(int points) {
    setFont(theme::mono_font(points));
    _fit_width();
}

void LineNumberArea::_fit_width() {
    // Four characters wide, more when the last number has more digits, so that it never
    // touches the text; plus the document margin on both sides.
    const int digits = std::max(4, static_cast<int>(QString::number(_count).size()));
    const int margin = static_cast<int>(document()->documentMargin());
    setFixedWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * digits + 2 * margin);
}

void LineNumberArea::set_bottom_margin(int pixels) {
    setViewportMargins(0, 0, 0, pixels);
}

void LineNumberArea::set_line_count(int count) {
    if (count == _count) {
        return;
    }
    const int before = _count;
    _count = count;
    _fit_width();
    // Only the numbers past the shorter count change: a line end typed in a text of a
    // million lines adds one number, not a million.
    const QSignalBlocker quiet(verticalScrollBar());
    const int top = verticalScrollBar()->value();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (count > before) {
        QString numbers;
        numbers.reserve(static_cast<qsizetype>(count - before) * 8);
        for (int n = before + 1; n <= count; ++n) {
            numbers += QString::number(n);
            numbers += QLatin1Char('\n');
        }
        end.insertText(numbers);
    } else {
        // The blocks of the numbers 1 to count stay, with the empty one after the last.
        QTextCursor from(document()->findBlockByNumber(count));
        from.setPosition(end.position(), QTextCursor::KeepAnchor);
        from.removeSelectedText();
    }
    verticalScrollBar()->setValue(top);
    _show_marks();
}

void LineNumberArea::set_marked_lines(const std::set<int>& lines) {
    if (lines != _marked) {
        _marked = lines;
        _show_marks();
    }
}

void LineNumberArea::_show_marks() {
    QTextCharFormat red;
    red.setForeground(QColor(0xf4, 0x47, 0x47));
    red.setFontWeight(QFont::Bold);
    QList<QTextEdit::ExtraSelection> marks;
    for (int line : _marked) {
        const QTextBlock block = document()->findBlockByNumber(line - 1);
        if (block.isValid() && line <= _count) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(block);
            mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            mark.format = red;
            marks << mark;
        }
    }
    setExtraSelections(marks);
}
