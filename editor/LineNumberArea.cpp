#include "LineNumberArea.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalBlocker>

#include "Theme.h"

LineNumberArea::LineNumberArea(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("line_numbers"));
    setAccessibleName(QStringLiteral("行号"));
    setFont(theme::mono_font(11));
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: #252526; color: #555; border: none; }"));
    // Four characters wide, plus the document margin on both sides.
    const int margin = static_cast<int>(document()->documentMargin());
    setFixedWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * 4 + 2 * margin);
    set_line_count(1);
}

void LineNumberArea::set_line_count(int count) {
    if (count == _count) {
        return;
    }
    _count = count;
    QString numbers;
    numbers.reserve(count * 6);
    for (int n = 1; n <= count; ++n) {
        numbers += QString::number(n);
        numbers += QLatin1Char('\n');
    }
    // Refilling scrolls to the top on the way; the editor must not follow that.
    const QSignalBlocker quiet(verticalScrollBar());
    const int top = verticalScrollBar()->value();
    setPlainText(numbers);
    verticalScrollBar()->setValue(top);
}
