#pragma once
// The output console: read-only to the user, written only through _log and
// _append_output, each line in the colour of its tag. Text is always plain text.
// A click on an error line that names its line ("[第 3 行] ...") asks the editor to
// show that line.
//
// Printed lines are written in batches: they wait in a queue and a zero timer inserts as
// many as fit in a short slice of the window thread, then scrolls to the end once, so a
// program printing a hundred thousand lines never holds the window still. A note joins
// the same queue, behind the lines printed before it; while the queue is short it is all
// written at once, so the console reads in order as soon as a run ends.
//
// A printed line longer than a few thousand characters is shown in pieces, each piece a
// block of its own marked as continuing the line before: laying out one unbroken line
// costs the square of its length, a piece costs a bounded time, and the queue writes the
// pieces a slice at a time. The text itself is kept whole: lines() and copying join the
// pieces again.

#include <QHash>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>
#include <deque>
#include <optional>

class Console : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit Console(QWidget* parent = nullptr);

    // Appends the text and a line end with the tag's colour ("info", "error", "success",
    // "c30".."c37"; no tag or an unknown one: the console's own text colour).
    void _log(const QString& text, const QString& tag = QString());
    // A printed line: tagged "c<colour>" when a colour other than 0 is given.
    void _append_output(const QString& text, std::optional<int> color);
    void clear_output();
    // The console's text size; it stays ten lines high.
    void set_font_points(int points);

    // The colour a tag shows in.
    QColor tag_colour(const QString& tag) const;
    // The console's lines as shown (the final line end gives no extra line), queued
    // lines included.
    QStringList lines();
    // Writes every queued line now.
    void flush();
    // Lines waiting to be written (a long line partly written counts as one).
    int queued_lines() const { return static_cast<int>(_queue.size()); }

    // The program line an error line of the console names, or 0: `line` is the 0-based
    // line of the console; only lines written with the tag "error" count.
    int error_line_at(int line) const;

    // A hint after an error, in the tag "hint". With `fix_line` above 0 the line ends in
    // the action FIX_TEXT, and a click on it asks to fix program line `fix_line`.
    void _log_hint(const QString& hint, int fix_line = 0);
    static const QString FIX_TEXT;
    // The program line that the action on console line `line` (0-based) fixes, or 0.
    int fix_line_at(int line) const;

signals:
    // An error line naming program line `line` (1-based) was clicked.
    void error_line_clicked(int line);
    // The action of a hint that offers to fix program line `line` was clicked.
    void punctuation_fix_clicked(int line);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A copied selection joins the pieces of a long line again.
    QMimeData* createMimeDataFromSelection() const override;

private:
    struct QueuedLine {
        QString text;
        const QTextCharFormat* format;
    };

    void _enqueue(const QString& text, const QString& tag);
    // Writes queued lines until the queue is empty or `slice_ms` have passed (negative:
    // no limit), then scrolls to the end.
    void _write_queued(qint64 slice_ms);
    // Writes queued text into one edit, up to a bounded number of lines and characters.
    void _write_chunk(QTextCursor& cursor);
    const QTextCharFormat* _format_of(const QString& tag) const;
    int _error_line_under(const QPoint& pos) const;
    int _error_line_of(QTextBlock block) const;
    int _fix_line_under(const QPoint& pos) const;

    QHash<QString, QTextCharFormat> _tags;
    std::deque<QueuedLine> _queue;
    // Characters of the queue not yet written, and how much of the front line is.
    qsizetype _queued_chars = 0;
    qsizetype _front_written = 0;
    // Blocks that continue the line of the block before them; none: block n is line n.
    int _continuation_blocks = 0;
    QTimer _write_timer;
    // Whether the view keeps to the end as the text grows: set by every write, cleared
    // when the user scrolls up to read.
    bool _following_end = true;
    QTextCharFormat _plain;
    Qt::CursorShape _text_cursor = Qt::IBeamCursor;
};
