/*
 * Keeps the console's lines in one read-only document. Each appended line gets a character format
 * looked up by its tag, and lines tagged "error" also carry a private text property. The mouse
 * handlers turn a viewport point into a block and read that property and a leading "[第 N 行] "
 * prefix. From these they choose the cursor shape and emit error_line_clicked with N.
 */
#include "Console.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "Accessibility.h"
#include "Theme.h"

namespace {

// Sets the fixed height in set_font_points: with a line spacing of 16 and a margin of 4, the
// height is 16 * 10 + 2 * 4 = 168 pixels.
constexpr int VISIBLE_LINES = 10;
// Marks the characters of error lines, which may be clicked; colour alone cannot tell
// them from printed text in colour 31.
constexpr int ERROR_PROPERTY = QTextFormat::UserProperty + 1;

struct TagColour {
    const char* tag;
    const char* colour;
};

// "c31" shares the colour of "error", so the constructor puts ERROR_PROPERTY on the "error" format
// only. That keeps printed red text from being taken for a clickable error line.
constexpr TagColour TAG_COLOURS[] = {
    {"error", "#f44747"}, {"success", "#6a9955"}, {"info", "#888888"}, {"c30", "#c0c0c0"},
    {"c31", "#f44747"},   {"c32", "#6a9955"},     {"c33", "#dcdcaa"},  {"c34", "#569cd6"},
    {"c35", "#c586c0"},   {"c36", "#4ec9b0"},     {"c37", "#c0c0c0"},
};

}  // namespace

Console::Console(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("output"));
    setAccessibleName(QStringLiteral("输出"));
    setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #1a1a2e; color: #d4d4d4; border: none;"
                       " selection-background-color: #094771; }"));
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    _plain.setForeground(theme::text);
    for (const TagColour& entry : TAG_COLOURS) {
        QTextCharFormat format;
        format.setForeground(QColor(QString::fromLatin1(entry.colour)));
        _tags.insert(QString::fromLatin1(entry.tag), format);
    }
    _tags[QStringLiteral("error")].setProperty(ERROR_PROPERTY, true);
    name_scroll_bars(this, QStringLiteral("输出"));
    viewport()->setMouseTracking(true);
    // The viewport's own shape is saved here so mouseMoveEvent can restore it after showing a
    // pointing hand.
    _text_cursor = viewport()->cursor().shape();
    set_font_points(10);
}

void Console::set_font_points(int points) {
    setFont(theme::mono_font(points));
    // Ten text lines high, not stretching.
    const int margin = static_cast<int>(document()->documentMargin());
    setFixedHeight(QFontMetrics(font()).lineSpacing() * VISIBLE_LINES + 2 * margin);
}

void Console::_log(const QString& text, const QString& tag) {
    _insert(text, tag);
}

void Console::_append_output(const QString& text, std::optional<int> color) {
    // No colour or colour 0 gives an empty tag, which falls back to _plain. Colour 34 gives "c34",
    // while 38 gives "c38", which is not in _tags and so also shows plain.
    _insert(text, color && *color != 0 ? QStringLiteral("c%1").arg(*color) : QString());
}

void Console::clear_output() {
    clear();
}

void Console::_insert(const QString& text, const QString& tag) {
    // The widget is read-only to the user only; the program writes through a cursor.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // An unknown tag falls back to _plain. Scrolling to the maximum after each insert keeps the
    // newest line in view.
    cursor.insertText(text + QLatin1Char('\n'), _tags.value(tag, _plain));
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

QColor Console::tag_colour(const QString& tag) const {
    return _tags.value(tag, _plain).foreground().color();
}

QStringList Console::lines() const {
    QStringList result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        result << block.text();
    }
    // The last line end leaves an empty block behind it.
    if (!result.isEmpty() && result.back().isEmpty()) {
        result.pop_back();
    }
    return result;
}

int Console::error_line_at(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid() || block.text().isEmpty()) {
        return 0;
    }
    QTextCursor cursor(block);
    // A cursor reports the format of the character before it, so the cursor steps past the first
    // character to read that character's format. The empty-block check above keeps this step
    // inside the block.
    cursor.movePosition(QTextCursor::NextCharacter);
    if (!cursor.charFormat().boolProperty(ERROR_PROPERTY)) {
        return 0;
    }
    // A line such as "[第 12 行] ..." gives 12. An error diagnostic without a line has no prefix and
    // gives 0, so it is not clickable.
    static const QRegularExpression names_line(QStringLiteral("^\\[第 (\\d+) 行\\] "));
    const QRegularExpressionMatch match = names_line.match(block.text());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

int Console::_error_line_under(const QPoint& pos) const {
    const QTextCursor at = cursorForPosition(pos);
    // Below the last line the nearest line is found too; only a click on the text counts.
    const QRect line_box = blockBoundingGeometry(at.block()).translated(contentOffset()).toRect();
    if (!line_box.contains(pos)) {
        return 0;
    }
    return error_line_at(at.blockNumber());
}

void Console::mouseMoveEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseMoveEvent(event);
    // The hand shows only while no button is held, so a drag that selects text keeps the text
    // cursor.
    const bool over_error = event->buttons() == Qt::NoButton && _error_line_under(event->position().toPoint()) > 0;
    viewport()->setCursor(over_error ? Qt::PointingHandCursor : _text_cursor);
}

void Console::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    // A drag that selected text is for copying, not a jump.
    if (event->button() != Qt::LeftButton || textCursor().hasSelection()) {
        return;
    }
    const int line = _error_line_under(event->position().toPoint());
    if (line > 0) {
        emit error_line_clicked(line);
    }
}
