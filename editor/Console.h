#pragma once
// The output console: read-only to the user, written only through _log and
// _append_output, each line in the colour of its tag. Text is always plain text.
// A click on an error line that names its line ("[第 3 行] ...") asks the editor to
// show that line.

#include <QHash>
#include <QPlainTextEdit>
#include <QTextCharFormat>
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
    // The console's lines as shown (the final line end gives no extra line).
    QStringList lines() const;

    // The program line an error line of the console names, or 0: `line` is the 0-based
    // line of the console; only lines written with the tag "error" count.
    int error_line_at(int line) const;

signals:
    // An error line naming program line `line` (1-based) was clicked.
    void error_line_clicked(int line);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _insert(const QString& text, const QString& tag);
    int _error_line_under(const QPoint& pos) const;

    QHash<QString, QTextCharFormat> _tags;
    QTextCharFormat _plain;
    Qt::CursorShape _text_cursor = Qt::IBeamCursor;
};
