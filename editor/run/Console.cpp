#include "run/Console.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "look/Accessibility.h"
#include "look/Theme.h"

namespace {

constexpr int VISIBLE_LINES = 10;
// How long one turn of the window thread writes queued lines before it lets input,
// timers and painting in again.
constexpr qint64 WRITE_SLICE_MS = 12;
// Lines written between two looks at the clock.
constexpr int LINES_PER_CHUNK = 128;
// Characters written in one edit before the clock is looked at again.
constexpr qsizetype CHARS_PER_CHUNK = 16384;
// A note written while no more than this many lines and characters wait writes them all
// at once.
constexpr size_t WRITE_AT_ONCE_LIMIT = 500;
constexpr qsizetype WRITE_AT_ONCE_CHARS = 65536;
// A printed line longer than this is shown in pieces of this many characters.
constexpr qsizetype PIECE_CHARS = 1024;
// The user state of a block that continues the line of the block before it.
constexpr int CONTINUES_LINE = 1;
// Marks the characters of error lines, which may be clicked; colour alone cannot tell
// them from printed text in colour 31.
constexpr int ERROR_PROPERTY = QTextFormat::UserProperty + 1;
// Marks the characters of a hint's action with the program line it fixes.
constexpr int FIX_PROPERTY = QTextFormat::UserProperty + 2;

struct TagColour {
    const char* tag;
    const char* colour;
};

constexpr TagColour TAG_COLOURS[] = {
    {"error", "#f44747"}, {"success", "#6a9955"}, {"info", "#888888"}, {"c30", "#c0c0c0"},
    {"c31", "#f44747"},   {"c32", "#6a9955"},     {"c33", "#dcdcaa"},  {"c34", "#569cd6"},
    {"c35", "#c586c0"},   {"c36", "#4ec9b0"},     {"c37", "#c0c0c0"},   {"hint", "#dcdcaa"},
};

// Where on its line a hint's action stands: its first and last positions in the
// document, and the program line it fixes.
struct FixAction {
    int start = 0;
    int end = 0;
    int line = 0;
};

FixAction fix_action_of(const QTextBlock& block) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int line = fragment.charFormat().intProperty(FIX_PROPERTY);
        if (line > 0) {
            return {fragment.position(), fragment.position() + fragment.length(), line};
        }
    }
    return {};
}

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
    _text_cursor = viewport()->cursor().shape();
    set_font_points(10);

    // A long line is laid out after it is written, and the scroll range grows then: a view
    // keeping to the end follows it there.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (_following_end) {
            bar->setValue(maximum);
        }
    });
    connect(bar, &QScrollBar::actionTriggered, this,
            [this, bar](int) { _following_end = bar->sliderPosition() >= bar->maximum(); });

    _write_timer.setSingleShot(true);
    _write_timer.setInterval(0);
    connect(&_write_timer, &QTimer::timeout, this, [this] { _write_queued(WRITE_SLICE_MS); });
}

void Console::set_font_points(int points) {
    setFont(theme::mono_font(points));
    // Ten text lines high, not stretching.
    const int margin = static_cast<int>(document()->documentMargin());
    setFixedHeight(QFontMetrics(font()).lineSpacing() * VISIBLE_LINES + 2 * margin);
}

void Console::_log(const QString& text, const QString& tag) {
    _enqueue(text, tag);
    if (_queue.size() <= WRITE_AT_ONCE_LIMIT && _queued_chars <= WRITE_AT_ONCE_CHARS) {
        flush();
    }
}

void Console::_append_output(const QString& text, std::optional<int> color) {
    _enqueue(text, color && *color != 0 ? QStringLiteral("c%1").arg(*color) : QString());
}

void Console::clear_output() {
    _queue.clear();
    _queued_chars = 0;
    _front_written = 0;
    _continuation_blocks = 0;
    _write_timer.stop();
    clear();
}

void Console::flush() {
    _write_queued(-1);
}

const QTextCharFormat* Console::_format_of(const QString& tag) const {
    const auto found = _tags.constFind(tag);
    return found != _tags.constEnd() ? &found.value() : &_plain;
}

void Console::_enqueue(const QString& text, const QString& tag) {
    _queue.push_back({text, _format_of(tag)});
    _queued_chars += text.size();
    if (!_write_timer.isActive()) {
        _write_timer.start();
    }
}

void Console::_write_queued(qint64 slice_ms) {
    if (_queue.empty()) {
        return;
    }
    QElapsedTimer slice;
    slice.start();
    // The widget is read-only to the user only; the program writes through a cursor.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    while (!_queue.empty() && (slice_ms < 0 || slice.elapsed() < slice_ms)) {
        _write_chunk(cursor);
    }
    _following_end = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    if (!_queue.empty()) {
        _write_timer.start();
    }
}

namespace {

// Where a piece of a long line may end: never between the halves of a surrogate pair.
qsizetype piece_end(const QString& text, qsizetype from) {
    qsizetype end = std::min(from + PIECE_CHARS, text.size());
    if (end < text.size() && text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return end;
}

}  // namespace

void Console::_write_chunk(QTextCursor& cursor) {
    // One edit per chunk, one insertion per run of short lines in the same colour.
    cursor.beginEditBlock();
    int lines = 0;
    qsizetype chars = 0;
    while (!_queue.empty() && lines < LINES_PER_CHUNK && chars < CHARS_PER_CHUNK) {
        const QueuedLine& front = _queue.front();
        const QTextCharFormat* format = front.format;
        if (_front_written == 0 && front.text.size() <= PIECE_CHARS) {
            QString run;
            while (!_queue.empty() && lines < LINES_PER_CHUNK && chars < CHARS_PER_CHUNK &&
                   _queue.front().format == format && _queue.front().text.size() <= PIECE_CHARS) {
                run += _queue.front().text;
                run += QLatin1Char('\n');
                chars += _queue.front().text.size();
                _queued_chars -= _queue.front().text.size();
                _queue.pop_front();
                ++lines;
            }
            cursor.insertText(run, *format);
            continue;
        }
        const qsizetype end = piece_end(front.text, _front_written);
        cursor.insertText(front.text.mid(_front_written, end - _front_written), *format);
        chars += end - _front_written;
        _queued_chars -= end - _front_written;
        _front_written = end;
        if (end < front.text.size()) {
            cursor.insertBlock();
            cursor.block().setUserState(CONTINUES_LINE);
            ++_continuation_blocks;
        } else {
            cursor.insertBlock();
            cursor.block().setUserState(-1);
            _queue.pop_front();
            _front_written = 0;
            ++lines;
        }
        // A piece of wide or rare characters takes long to lay out: the clock is looked at
        // after each.
        break;
    }
    cursor.endEditBlock();
}

QColor Console::tag_colour(const QString& tag) const {
    return _tags.value(tag, _plain).foreground().color();
}

QStringList Console::lines() {
    flush();
    QStringList result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.userState() == CONTINUES_LINE && !result.isEmpty()) {
            result.back() += block.text();
        } else {
            result << block.text();
        }
    }
    // The last line end leaves an empty block behind it.
    if (!result.isEmpty() && result.back().isEmpty()) {
        result.pop_back();
    }
    return result;
}

int Console::error_line_at(int line) const {
    if (_continuation_blocks == 0) {
        return _error_line_of(document()->findBlockByNumber(line));
    }
    int starts_seen = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.userState() != CONTINUES_LINE && starts_seen++ == line) {
            return _error_line_of(block);
        }
    }
    return 0;
}

int Console::_error_line_of(QTextBlock block) const {
    // The piece clicked may continue a long line: its start names the program line.
    while (block.isValid() && block.userState() == CONTINUES_LINE) {
        block = block.previous();
    }
    if (!block.isValid() || block.text().isEmpty()) {
        return 0;
    }
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::NextCharacter);
    if (!cursor.charFormat().boolProperty(ERROR_PROPERTY)) {
        return 0;
    }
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
    return _error_line_of(at.block());
}

QMimeData* Console::createMimeDataFromSelection() const {
    const QTextCursor selected = textCursor();
    const int start = selected.selectionStart();
    const int end = selected.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start && block.userState() != CONTINUES_LINE) {
            text += QLatin1Char('\n');
        }
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        text += block.text().mid(from, to - from);
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

const QString Console::FIX_TEXT = QStringLiteral("[改成英文标点]");

void Console::_log_hint(const QString& hint, int fix_line) {
    // Written at once behind what is queued, as the action needs a format of its own.
    flush();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(hint, *_format_of(QStringLiteral("hint")));
    if (fix_line > 0) {
        QTextCharFormat action;
        action.setForeground(QColor(0x4f, 0xc1, 0xff));
        action.setFontUnderline(true);
        action.setProperty(FIX_PROPERTY, fix_line);
        cursor.insertText(QStringLiteral("  "), _plain);
        cursor.insertText(FIX_TEXT, action);
    }
    cursor.insertText(QStringLiteral("\n"), _plain);
    cursor.endEditBlock();
    _following_end = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int Console::fix_line_at(int line) const {
    return fix_action_of(document()->findBlockByNumber(line)).line;
}

int Console::_fix_line_under(const QPoint& pos) const {
    const QTextCursor at = cursorForPosition(pos);
    const FixAction action = fix_action_of(at.block());
    const int position = at.position();
    if (action.line == 0 || position < action.start || position > action.end) {
        return 0;
    }
    // Past the action's last character the nearest position is its end as well.
    QTextCursor end(document());
    end.setPosition(action.end);
    const QRect line_box = blockBoundingGeometry(at.block()).translated(contentOffset()).toRect();
    const bool past_end = position == action.end && pos.x() > cursorRect(end).left();
    return line_box.contains(pos) && !past_end ? action.line : 0;
}

void Console::mouseMoveEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const bool over_error =
        event->buttons() == Qt::NoButton && (_error_line_under(pos) > 0 || _fix_line_under(pos) > 0);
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
    const int fix_line = _fix_line_under(event->position().toPoint());
    if (fix_line > 0) {
        emit punctuation_fix_clicked(fix_line);
    }
}
