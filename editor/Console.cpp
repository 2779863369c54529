#include "Console.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "Theme.h"

namespace {

constexpr int VISIBLE_LINES = 10;

struct TagColour {
    const char* tag;
    const char* colour;
};

constexpr TagColour TAG_COLOURS[] = {
    {"error", "#f44747"}, {"success", "#6a9955"}, {"info", "#888888"}, {"c30", "#c0c0c0"},
    {"c31", "#f44747"},   {"c32", "#6a9955"},     {"c33", "#dcdcaa"},  {"c34", "#569cd6"},
    {"c35", "#c586c0"},   {"c36", "#4ec9b0"},     {"c37", "#c0c0c0"},
};

}  // namespace

Console::Console(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("output"));
    setAccessibleName(QStringLiteral("输出"));
    setFont(theme::mono_font(10));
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

    // Ten text lines high, not stretching.
    const int margin = static_cast<int>(document()->documentMargin());
    setFixedHeight(QFontMetrics(font()).lineSpacing() * VISIBLE_LINES + 2 * margin);
}

void Console::_log(const QString& text, const QString& tag) {
    _insert(text, tag);
}

void Console::_append_output(const QString& text, std::optional<int> color) {
    _insert(text, color && *color != 0 ? QStringLiteral("c%1").arg(*color) : QString());
}

void Console::clear_output() {
    clear();
}

void Console::_insert(const QString& text, const QString& tag) {
    // The widget is read-only to the user only; the program writes through a cursor.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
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
